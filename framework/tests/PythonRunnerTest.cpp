/*
 * Runs real Python scripts through runPythonScript and convertWithQntToMusic and checks the files
 * they write and the German error texts. The PythonRunner fixture gives each test a fresh folder
 * with scripts and log below it and points the runner there. Some tests write small scripts of
 * their own, others switch the script folder to QS_PYTHON_SCRIPTS_DIR and feed QntToMusic.py with
 * archives built on the spot. The Python paths, the background service, XDG_DATA_HOME and the
 * working folder belong to the whole process, so whatever a test changes has to be put back before
 * the next one starts.
 */
#include "framework/PythonRunner.h"

#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/ZipPacker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, so a missing result appears as a failed
  // comparison in the test and not as an error here.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text is written out before
  // a script or the zip code opens the file. Old content is replaced.
  std::ofstream(p, std::ios::binary) << text;
}

// Answers every background run at once as if the user had cancelled.
class CancellingService : public IBackgrWorkService {
 public:
  bool run(const BackgrWorkRequest& r) override {
    CBackgrWorkProt prot;
    // The stop is in place before the worker starts. The worker runs inside this call, on the
    // caller's thread, so prot can live on the stack.
    prot.requestStop();
    return r.worker(r.arg, &prot) != 0;
  }
};

class PythonRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: the same test may run in another build at once.
    std::string pattern = (fs::temp_directory_path() /
                           ("qs-python-" +
                            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                            "-XXXXXX"))
                              .string();
    // mkdtemp overwrites the XXXXXX in place. It therefore needs the writable buffer, and
    // afterwards pattern holds the real folder name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "log");
    // The entries are the interpreter, the script folder and the log folder. With an empty
    // interpreter the runner picks one itself.
    setPythonPathsForTest({"", (root / "scripts").string(), (root / "log").string()});
  }
  void TearDown() override {
    setPythonPathsForTest({});
    // Drops the pointer to a service that lived on the stack of the test body and is gone by now.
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
  // The script writes to a bare file name, so seen.txt turns up in the script folder only if the
  // runner has made that the working folder.
  script("args.py",
         "import os, sys\n"
         "open('seen.txt', 'w').write('\\n'.join(sys.argv[1:]) + '\\n' + os.getcwd())\n");
  // Blanks, both kinds of quote, a variable, a semicolon and an empty argument: a shell between
  // the runner and Python would alter or lose some of them.
  const std::vector<std::string> args{"-f", "/tmp/a folder/it's \"x\"", "$HOME;ls", ""};
  std::string error;
  ASSERT_TRUE(runPythonScript("args.py", args, error)) << error;
  // The empty last argument causes the blank line before the folder. canonical resolves symbolic
  // links, as os.getcwd does, which matters where the temporary folder is reached through one.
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
  // 9000 characters of stdout leave room for 999 of stderr in the message, while py.err in the log
  // folder keeps all 5000.
  EXPECT_EQ(error.substr(prefix.size()), std::string(9000, 'o') + std::string(999, 'e'));
  EXPECT_EQ(readAll(root / "log" / "py.err"), std::string(5000, 'e'));

  script("quiet.py", "raise SystemExit(1)\n");
  EXPECT_FALSE(runPythonScript("quiet.py", {}, error));
  // Without any output the text ends at the full stop after the code, with no trailing blank.
  EXPECT_EQ(error, "Fehler bei Python-Skript-Ausführung: Code 1.");
}

TEST_F(PythonRunner, StartAndLogFailures) {
  std::string error;
  setPythonPathsForTest({"/no/such/python3", (root / "scripts").string(), (root / "log").string()});
  EXPECT_FALSE(runPythonScript("any.py", {}, error));
  EXPECT_EQ(error, "Fehler bei Python-Skript-Ausführung: Kann Python nicht starten.");

  const std::string missing = (root / "no" / "such" / "log").string();
  setPythonPathsForTest({"", (root / "scripts").string(), missing});
  // any.py does not exist either, yet the message names the log file: creating the log comes
  // before the script is looked at.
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
  // The script sleeps for an hour, so it is the limit of one second that ends this run.
  options.timeoutSeconds = 1;
  EXPECT_FALSE(runPythonScript("hang.py", {}, error, options));
  EXPECT_EQ(error,
            "Fehler bei Python-Skript-Ausführung: Zeitüberschreitung nach 1 s; das Skript wurde "
            "beendet.");

  CancellingService cancel;
  setBackgrWorkService(&cancel);
  // With 0 the time limit must not fire: the expected text is that of the cancel, which the
  // service requests before the worker starts.
  options.timeoutSeconds = 0;
  EXPECT_FALSE(runPythonScript("hang.py", {}, error, options));
  EXPECT_EQ(error, "Fehler bei Python-Skript-Ausführung: Abgebrochen; das Skript wurde beendet.");
}

// The script takes names without extension and adds .qntx and .xml itself. Only the last dot of
// the last path part counts: the folder c.d stays whole, and y.z.xml loses just .xml.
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
  // Searches for fragments, so that layout and unrelated elements may change. Some values are
  // translated on the way: instr 40 becomes MIDI program 41 because MusicXML counts programs from
  // 1, and the text m on the base D becomes the root D with the kind minor.
  for (const char* part :
       {"<score-partwise version=\"3.1\">", "<part-name>Melodie</part-name>",
        "<midi-channel>2</midi-channel>", "<midi-program>41</midi-program>",
        "<fifths>2</fifths>", "<beats>3</beats>", "<sign>G</sign>", "<root-step>D</root-step>",
        "<kind text=\"m\">minor</kind>", "<per-minute>90</per-minute>", "<alter>1</alter>",
        "<actual-notes>3</actual-notes>", "<tied type=\"start\" />", "<tied type=\"stop\" />",
        "<bar-style>light-heavy</bar-style>", "<measure number=\"2\">"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  // A quarter, three triplet eighths lasting one quarter together, and another quarter fill the
  // first 3/4 bar; the dotted half rest fills the second. The closing barline must not open a
  // third, empty bar.
  EXPECT_EQ(xml.find("<measure number=\"3\">"), std::string::npos);

  // Not an archive: refused with the script's message, nothing written.
  writeFile(folder / "bad.qntx", "garbage");
  EXPECT_FALSE(convertWithQntToMusic((folder / "bad.qntx").string(),
                                     (folder / "bad.xml").string(), error));
  EXPECT_NE(error.find("Code 2. QntToMusic: "), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(folder / "bad.xml"));
}

namespace {

// A score the script converts, with markers the damaged cases replace.
const char* const kGoodScore =
    R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes" ?>
<score xmlns="http://www.quintor-software.de/QntXML/1.0">
    <layout><staves><staffLayout description="Melodie">
        <sound instr="40" volume="100" TRANSPOSE preferredChannel="2"/>
    </staffLayout></staves></layout>
    <systems><system tempo="TEMPO" instrNotation="long"><staves>
        <staff layout="Melodie" defaultTime="4/4"><voices><voice><noteObjects>
            <clefSign clef="treble"/><keySign fifths="FIFTHS"/><timeSign time="TIME"/>
            <chord><duration base="1/4" DOTS/><heads><head pitch="PITCH"/></heads></chord>
            NESTED<rest><duration base="1/2"/></rest>
            <barline type="end"/>
        </noteObjects></voice></voices></staff>
    </staves></system></systems>
</score>
)";

// Fills each placeholder of kGoodScore with its default or with the value from changes; if a key
// is given twice, the later value wins, and an unknown key is ignored. TRANSPOSE and DOTS stand
// for whole attributes, so a change must bring the attribute name along, as in dots="40". TEMPO,
// FIFTHS, TIME and PITCH stand for the bare value between the quotes, as in 0/4.
std::string scoreWith(std::vector<std::pair<std::string, std::string>> changes) {
  const std::vector<std::pair<std::string, std::string>> defaults{
      {"TRANSPOSE", ""}, {"TEMPO", "90"}, {"FIFTHS", "0"}, {"TIME", "4/4"},
      {"DOTS", ""},      {"PITCH", "C5"}, {"NESTED", ""}};
  std::string s = kGoodScore;
  for (const auto& [key, value] : defaults) {
    std::string v = value;
    for (const auto& [k, changed] : changes)
      if (k == key) v = changed;
    // Replaces the first occurrence only, and the key has to be there: replace throws out_of_range
    // if find returns npos. NESTED comes last in defaults, so its text, which can be many
    // megabytes long, is not searched for the other keys.
    s.replace(s.find(key), key.size(), v);
  }
  return s;
}

// The same text in UTF-16 (little endian, with its byte order mark).
std::string utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    // Low byte first, so '<' becomes 3C 00. The fixed zero as high byte is right for ASCII input
    // only.
    out += c;
    out += '\0';
  }
  return out;
}

std::string repeated(const std::string& part, size_t times) {
  std::string out;
  // One allocation is enough even for the largest use, four million copies of a four-byte element.
  out.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

std::string archiveOf(const std::string& name, const std::string& xml) {
  std::string archive, error;
  // A failure to zip is recorded but does not end the test, since EXPECT, unlike ASSERT, may be
  // used in a function that returns a value.
  EXPECT_TRUE(zipToMemory(xml, name, &archive, &error)) << error;
  return archive;
}

}  // namespace

// Damaged archives from elsewhere are refused with the script's German
// message and its exit code, in bounded time, and nothing is written.
TEST_F(PythonRunner, TheShippedScriptRefusesDamagedArchives) {
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (root / "log").string()});
  // Its options come from here: the deeply nested case writes them.
  const fs::path data = root / "data";
  const fs::path options = data / "quintor-software" / "quintor sonolab" / "QntToMusic.json";
  fs::create_directories(options.parent_path());
  // The script runs as a child process and inherits this variable, which leads it to the options
  // file in the test folder and away from the user's own. The final 1 replaces a value that is
  // already set.
  ASSERT_EQ(::setenv("XDG_DATA_HOME", data.c_str(), 1), 0);
  const std::string good = archiveOf("score.xml", scoreWith({}));
  // The entity a holds 10 characters, and each one from b to j holds ten references to the one
  // before. Nine such levels would make &j; expand to 10 * 10^9 characters, from a text of well
  // under a kilobyte.
  std::string lol = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE score [<!ENTITY a \"aaaaaaaaaa\">";
  for (char e = 'b'; e <= 'j'; ++e)
    lol += std::string("<!ENTITY ") + e + " \"" + repeated(std::string("&") + char(e - 1) + ";", 10) + "\">";
  lol += "]><score>&j;</score>";
  std::string longTag;
  // The numbers keep the attribute names distinct, because XML forbids the same attribute twice in
  // a tag. Together they come to about 1.2 million bytes in a single tag.
  for (int i = 0; i < 120000; ++i) longTag += " a" + std::to_string(i) + "=\"\"";
  std::string nested;
  // Opened and closed equally often, so that the depth of 100000 is the only thing wrong with this
  // text.
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  for (int i = 0; i < 100000; ++i) nested += "</a>";
  // The counting cases go just past their limits: 65 staves against 64, 50001 systems against
  // 50000, and 200 chords of 1000 heads plus one rest against 200000 notes and rests. The blanks
  // of the huge score are 257 MB against 256 but pack into a small archive. A change to a limit in
  // the script needs the matching change here, both in the input and in the message.
  const struct {
    const char* name;
    // Foreign digits are written as character references, since kGoodScore declares ISO-8859-1,
    // which has no such characters. The message shows the decoded digit, so &#x665; comes back as
    // the Arabic-Indic five.
    std::string archive;
    // Only a part of the text has to match. The huge transposition, for example, compares the
    // first ten of its 401 digits and so does not depend on whether the script shortens the
    // number.
    std::string message;  // after "QntToMusic: "
    // Content for QntToMusic.json; empty means that no options file exists for the case. Where the
    // archive is the good one, the options are the sole reason for the refusal.
    std::string optionsFile = "";
  } cases[] = {
      {"cut", good.substr(0, good.size() / 2), "ist kein QntXML-Archiv (das ist kein Zip-Archiv)."},
      {"not a zip", "garbage", "ist kein QntXML-Archiv (das ist kein Zip-Archiv)."},
      {"no score.xml", archiveOf("other.xml", scoreWith({})),
       "ist kein QntXML-Archiv (es enthält kein Notenblatt 'score.xml')."},
      {"not xml", archiveOf("score.xml", "<score><systems>"),
       "enthält kein gültiges QntXML (kein Element in Zeile 1, Spalte 17)."},
      {"dots not a number", archiveOf("score.xml", scoreWith({{"DOTS", "dots=\"x\""}})),
       "Ungültige Zahl 'x' für die Punktierung."},
      {"huge dots", archiveOf("score.xml", scoreWith({{"DOTS", "dots=\"" + std::string(30, '9') + "\""}})),
       "Ungültige Zahl '" + std::string(30, '9') + "' für die Punktierung."},
      {"many dots", archiveOf("score.xml", scoreWith({{"DOTS", "dots=\"40\""}})),
       "Der Wert 40 für die Punktierung liegt nicht in 0..3."},
      {"huge transposition",
       archiveOf("score.xml", scoreWith({{"TRANSPOSE", "transpose=\"1" + std::string(400, '0') + "\""}})),
       "Ungültige Zahl '1000000000"},
      {"far transposition", archiveOf("score.xml", scoreWith({{"TRANSPOSE", "transpose=\"-5000\""}})),
       "Der Wert -5000 für die Transposition liegt nicht in -256..256."},
      {"tempo not finite", archiveOf("score.xml", scoreWith({{"TEMPO", "1e999"}})),
       "Ungültige Zahl '1e999' für das Tempo."},
      {"key out of range", archiveOf("score.xml", scoreWith({{"FIFTHS", "12"}})),
       "Der Wert 12 für die Vorzeichen liegt nicht in -7..7."},
      {"no time", archiveOf("score.xml", scoreWith({{"TIME", "0/4"}})), "Ungültige Taktart '0/4'."},
      {"pitch above MusicXML's octaves", archiveOf("score.xml", scoreWith({{"PITCH", "C12"}})),
       "Die Tonhöhe 'C12' liegt in der Oktave 11 von MusicXML, MusicXML schreibt nur die Oktaven 0 bis 9 (C4 ist "
       "das mittlere C)."},
      {"pitch below MusicXML's octaves", archiveOf("score.xml", scoreWith({{"PITCH", "B0"}})),
       "Die Tonhöhe 'B0' liegt in der Oktave -1 von MusicXML, MusicXML schreibt nur die Oktaven 0 bis 9 (C4 ist "
       "das mittlere C)."},
      // Digits of other scripts are no numbers of QntXML.
      {"Arabic-Indic octave", archiveOf("score.xml", scoreWith({{"PITCH", "C&#x665;"}})),
       "Ungültige Tonhöhe 'C٥'."},
      {"Arabic-Indic dots", archiveOf("score.xml", scoreWith({{"DOTS", "dots=\"&#x661;\""}})),
       "Ungültige Zahl '١' für die Punktierung."},
      {"Devanagari key", archiveOf("score.xml", scoreWith({{"FIFTHS", "&#x968;"}})),
       "Ungültige Zahl '२' für die Vorzeichen."},
      {"fullwidth transposition", archiveOf("score.xml", scoreWith({{"TRANSPOSE", "transpose=\"&#xFF11;&#xFF12;\""}})),
       "Ungültige Zahl '１２' für die Transposition."},
      {"Arabic-Indic tempo", archiveOf("score.xml", scoreWith({{"TEMPO", "&#x669;&#x660;"}})),
       "Ungültige Zahl '٩٠' für das Tempo."},
      {"Arabic-Indic time", archiveOf("score.xml", scoreWith({{"TIME", "&#x663;/&#x664;"}})),
       "Ungültige Taktart '٣/٤'."},
      {"Arabic-Indic note value",
       archiveOf("score.xml", scoreWith({{"NESTED", "<rest><duration base=\"1/&#x664;\"/></rest>"}})),
       "Ungültige Notendauer '1/٤'."},
      {"deep nesting", archiveOf("score.xml", scoreWith({{"NESTED", nested}})), "(zu tief verschachtelt)"},
      {"entities", archiveOf("score.xml", "<!DOCTYPE score [<!ENTITY a \"aaaa\">]>" + scoreWith({})),
       "(Dokumenttyp-Deklaration)"},
      // Entities that grow a thousand million times, in an encoding whose
      // bytes hide the declaration from a search.
      {"entities in UTF-16", archiveOf("score.xml", utf16(lol)), "(Dokumenttyp-Deklaration)"},
      {"a tag of more than a megabyte",
       archiveOf("score.xml", scoreWith({{"NESTED", "<a" + longTag + "/>"}})),
       "(eine Auszeichnung ist länger als 65536 Bytes)"},
      {"too many elements", archiveOf("score.xml", scoreWith({{"NESTED", repeated("<a/>", 4000000)}})),
       "(mehr als 4000000 Elemente und Attribute)"},
      {"too many staves",
       archiveOf("score.xml", "<score><systems><system><staves>" + repeated("<staff/>", 65) +
                                  "</staves></system></systems></score>"),
       "Das Notenblatt enthält mehr als 64 Notenzeilen."},
      {"too many systems",
       archiveOf("score.xml", "<score><systems>" + repeated("<system/>", 50001) + "</systems></score>"),
       "Das Notenblatt enthält mehr als 50000 Systeme."},
      {"too many notes",
       archiveOf("score.xml",
                 scoreWith({{"NESTED", repeated("<chord><duration base=\"1/4\"/><heads>" +
                                                    repeated("<head pitch=\"C5\"/>", 1000) + "</heads></chord>",
                                                200) +
                                           "<rest><duration base=\"1/4\"/></rest>"}})),
       "Das Notenblatt enthält mehr als 200000 Noten und Pausen."},
      {"huge score", archiveOf("score.xml", scoreWith({{"NESTED", std::string(257 << 20, ' ')}})),
       "enthält ein Notenblatt von mehr als 256 MB."},
      {"deeply nested options", good, "ist zu tief verschachtelt.",
       std::string(20000, '[') + std::string(20000, ']')},
      {"options no object", good, "ist beschädigt", "[1, 2]"},
      // Told before the score is read: its own damage is not seen.
      {"options before the score", "garbage", "QntToMusic.json' ist beschädigt", "[1, 2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Options left by the case before would otherwise be reported in place of the damage under
    // test.
    fs::remove(options);
    if (!c.optionsFile.empty()) writeFile(options, c.optionsFile);
    writeFile(root / "in.qntx", c.archive);
    std::string error;
    PythonRunOptions bounded;
    // A script that hangs on its input fails the case after two minutes: the runner's time-out
    // text does not start with the prefix expected below.
    bounded.timeoutSeconds = 120;
    EXPECT_FALSE(runPythonScript(
        "QntToMusic.py", {"-l1", "-f", (root / "in").string(), "-o", (root / "out").string()}, error,
        bounded));
    const std::string prefix = "Fehler bei Python-Skript-Ausführung: Code 2. QntToMusic: ";
    // rfind with position 0 looks at the start of the text only, so this is a test for the prefix.
    // It also pins exit code 2, which the script uses for its own refusals; Python ends with 1 on
    // an uncaught exception.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find("Traceback"), std::string::npos) << error;
    // All cases share this output name, so a file written by one of them would make the later ones
    // fail as well; look at the first failing case first.
    EXPECT_FALSE(fs::exists(root / "out.xml"));
  }
  // The same archive converts once the damage is gone.
  fs::remove(options);
  writeFile(root / "in.qntx", good);
  std::string error;
  // Same arguments as in the loop, which shows that the refusals came from the archives and
  // options and not from the way the script is called.
  EXPECT_TRUE(runPythonScript(
      "QntToMusic.py", {"-l1", "-f", (root / "in").string(), "-o", (root / "out").string()}, error))
      << error;
  ::unsetenv("XDG_DATA_HOME");
}

// A relative path names a file in the caller's folder, not in the script's.
TEST_F(PythonRunner, TheConversionTakesRelativePaths) {
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (root / "log").string()});
  fs::create_directories(root / "exp");
  writeFile(root / "exp" / "temp0.qntx", archiveOf("score.xml", scoreWith({})));
  const fs::path old = fs::current_path();
  fs::current_path(root);
  std::string error;
  // The result is kept and checked only after the working folder is back. A failing ASSERT leaves
  // the test at once, and the process would then stay in a folder that TearDown deletes.
  const bool ok = convertWithQntToMusic("exp/temp0.qntx", "exp/lied.xml", error);
  fs::current_path(old);
  ASSERT_TRUE(ok) << error;
  // The default pitch C5 of kGoodScore is octave 4 in MusicXML: QntXML counts octaves one higher,
  // just as C12 is reported as octave 11 in the refusals above.
  EXPECT_NE(readAll(root / "exp" / "lied.xml").find("<octave>4</octave>"), std::string::npos);
}
