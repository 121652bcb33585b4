#include "framework/PythonRunner.h"

#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/ZipPacker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Answers every background run at once as if the user had cancelled.
class CancellingService : public IBackgrWorkService {
 public:
  bool run(const BackgrWorkRequest& r) override {
    CBackgrWorkProt prot;
    prot.requestStop();
    return r.worker(r.arg, &prot) != 0;
  }
};

class PythonRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("qs-python-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "log");
    setPythonPathsForTest({"", (root / "scripts").string(), (root / "log").string()});
  }
  void TearDown() override {
    setPythonPathsForTest({});
    setBackgrWorkService(nullptr);
    fs::remove_all(root);
  }
  void script(const std::string& name, const std::string& text) {
    writeFile(root / "scripts" / name, text);
  }
  fs::path root;
};

}  // namespace

TEST_F(PythonRunner, ArgumentsArriveVerbatimAndTheScriptRunsInItsFolder) {
  script("args.py",
         "import os, sys\n"
         "open('seen.txt', 'w').write('\\n'.join(sys.argv[1:]) + '\\n' + os.getcwd())\n");
  const std::vector<std::string> args{"-f", "/tmp/a folder/it's \"x\"", "$HOME;ls", ""};
  std::string error;
  ASSERT_TRUE(runPythonScript("args.py", args, error)) << error;
  EXPECT_EQ(readAll(root / "scripts" / "seen.txt"),
            "-f\n/tmp/a folder/it's \"x\"\n$HOME;ls\n\n" + fs::canonical(root / "scripts").string());
}

TEST_F(PythonRunner, AFailureCarriesTheCodeAndTheStartOfItsOutput) {
  // stdout first, then stderr, together at most 9999 characters.
  script("fail.py",
         "import sys\n"
         "sys.stdout.write('o' * 9000)\n"
         "sys.stderr.write('e' * 5000)\n"
         "sys.exit(3)\n");
  std::string error;
  EXPECT_FALSE(runPythonScript("fail.py", {}, error));
  const std::string prefix = "Fehler bei Python-Skript-Ausführung: Code 3. ";
  ASSERT_EQ(error.substr(0, prefix.size()), prefix);
  EXPECT_EQ(error.substr(prefix.size()), std::string(9000, 'o') + std::string(999, 'e'));
  EXPECT_EQ(readAll(root / "log" / "py.err"), std::string(5000, 'e'));

  script("quiet.py", "raise SystemExit(1)\n");
  EXPECT_FALSE(runPythonScript("quiet.py", {}, error));
  EXPECT_EQ(error, "Fehler bei Python-Skript-Ausführung: Code 1.");
}

TEST_F(PythonRunner, StartAndLogFailures) {
  std::string error;
  setPythonPathsForTest({"/no/such/python3", (root / "scripts").string(), (root / "log").string()});
  EXPECT_FALSE(runPythonScript("any.py", {}, error));
  EXPECT_EQ(error, "Fehler bei Python-Skript-Ausführung: Kann Python nicht starten.");

  const std::string missing = (root / "no" / "such" / "log").string();
  setPythonPathsForTest({"", (root / "scripts").string(), missing});
  EXPECT_FALSE(runPythonScript("any.py", {}, error));
  EXPECT_EQ(error, "Fehler bei Python-Skript-Ausführung: Kann Log-Datei '" + missing +
                       "/py.log' nicht anlegen.");
}

TEST_F(PythonRunner, ATimeOutOrACancelKillsTheScript) {
  script("hang.py",
         "import time\n"
         "open('started', 'w').close()\n"
         "time.sleep(3600)\n");
  std::string error;
  PythonRunOptions options;
  options.timeoutSeconds = 1;
  EXPECT_FALSE(runPythonScript("hang.py", {}, error, options));
  EXPECT_EQ(error,
            "Fehler bei Python-Skript-Ausführung: Zeitüberschreitung nach 1 s; das Skript wurde "
            "beendet.");

  CancellingService cancel;
  setBackgrWorkService(&cancel);
  options.timeoutSeconds = 0;
  EXPECT_FALSE(runPythonScript("hang.py", {}, error, options));
  EXPECT_EQ(error, "Fehler bei Python-Skript-Ausführung: Abgebrochen; das Skript wurde beendet.");
}

TEST(PythonRunnerPaths, ExtensionsAreCutOffForTheConversion) {
  EXPECT_EQ(withoutExtension("/a b/c.d/score.qntx"), "/a b/c.d/score");
  EXPECT_EQ(withoutExtension("/a b/c.d/score"), "/a b/c.d/score");
  EXPECT_EQ(withoutExtension("C:\\x\\y.z.xml"), "C:\\x\\y.z");
}

// The shipped conversion script on a tiny score: a part with clef, key,
// time, a triplet and a tie, and a chord symbol that names its root.
TEST_F(PythonRunner, TheShippedScriptConvertsAScoreToMusicXml) {
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (root / "log").string()});
  const fs::path folder = root / "with blank";
  fs::create_directories(folder);
  writeFile(folder / "score.xml",
            R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes" ?>
<score xmlns="http://www.quintor-software.de/QntXML/1.0">
    <layout><staves><staffLayout description="Melodie">
        <sound instr="40" volume="100" preferredChannel="2"/>
    </staffLayout></staves></layout>
    <systems><system tempo="90" instrNotation="long"><staves>
        <staff layout="Melodie" defaultTime="3/4"><voices><voice><noteObjects>
            <clefSign clef="treble"/><keySign fifths="2"/><timeSign time="3/4"/>
            <chord><duration base="1/4"/><heads><head pitch="D4"/></heads>
                <drawObjects><drawObj><transposable base="D"><drawObj base="D"><group>
                    <drawObj><text x="0" y="0"><font face="Arial" height="1"/><content>D</content></text></drawObj>
                    <drawObj><text x="0" y="0"><font face="Arial" height="1"/><content>m</content></text></drawObj>
                </group></drawObj></transposable></drawObj></drawObjects></chord>
            <chord><duration base="1/8"><tuplet count="3"/></duration><heads><head pitch="F4"><alter step="1"/></head></heads></chord>
            <chord><duration base="1/8"><tuplet count="3"/></duration><heads><head pitch="A4"/></heads></chord>
            <chord><duration base="1/8"><tuplet count="3"/></duration><heads><head pitch="D5"><tie begin="true"/></head></heads></chord>
            <chord><duration base="1/4"/><heads><head pitch="D5"><tie end="true"/></head></heads></chord>
            <rest><duration base="1/2" dots="1"/></rest>
            <barline type="end"/>
        </noteObjects></voice></voices></staff>
    </staves></system></systems>
</score>
)");
  std::string error;
  ASSERT_TRUE(zipFiles((folder / "in.qntx").string(), (folder / "score.xml").string(), "score.xml",
                       &error))
      << error;
  ASSERT_TRUE(convertWithQntToMusic((folder / "in.qntx").string(), (folder / "out.xml").string(),
                                    error))
      << error;
  const std::string xml = readAll(folder / "out.xml");
  for (const char* part :
       {"<score-partwise version=\"3.1\">", "<part-name>Melodie</part-name>",
        "<midi-channel>2</midi-channel>", "<midi-program>41</midi-program>",
        "<fifths>2</fifths>", "<beats>3</beats>", "<sign>G</sign>", "<root-step>D</root-step>",
        "<kind text=\"m\">minor</kind>", "<per-minute>90</per-minute>", "<alter>1</alter>",
        "<actual-notes>3</actual-notes>", "<tied type=\"start\" />", "<tied type=\"stop\" />",
        "<bar-style>light-heavy</bar-style>", "<measure number=\"2\">"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  EXPECT_EQ(xml.find("<measure number=\"3\">"), std::string::npos);

  // Not an archive: refused with the script's message, nothing written.
  writeFile(folder / "bad.qntx", "garbage");
  EXPECT_FALSE(convertWithQntToMusic((folder / "bad.qntx").string(),
                                     (folder / "bad.xml").string(), error));
  EXPECT_NE(error.find("Code 2. QntToMusic: "), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(folder / "bad.xml"));
}
