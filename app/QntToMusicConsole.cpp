/*
 * Runs a Python setup script in a small window that shows what the script prints and passes typed
 * lines to its input. configureQntToMusic() keeps one such window at a time: it raises the open
 * one, or else builds a new one, starts the script and shows the window only if that worked.
 * Closing the window deletes it, which ends the script and empties g_console, so the next call
 * starts afresh.
 */
#include "app/QntToMusicConsole.h"

#include "framework/ui/WndHelpers.h"

#include "framework/PythonRunner.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A small console: the script's output above, a line of input below. The
// window is known by the process it holds, not by its title.
class CQntToMusicConsole : public QWidget {
 public:
  CQntToMusicConsole() {
    setWindowTitle("Konfiguration QntToMusic");
    setAttribute(Qt::WA_DeleteOnClose);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    m_output = new QPlainTextEdit;
    m_output->setObjectName("output");
    m_output->setReadOnly(true);
    m_output->setFont(mono);
    m_output->setStyleSheet("background: white; color: black");
    m_input = new QLineEdit;
    m_input->setObjectName("input");
    m_input->setFont(mono);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_output);
    v->addWidget(m_input);
    // 80 columns by 25 lines.
    const QFontMetrics fm(mono);
    resize(fm.horizontalAdvance(QString(80, 'x')) + 40, fm.lineSpacing() * 25 + m_input->sizeHint().height() + 40);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
      append(QString::fromUtf8(m_process.readAllStandardOutput()));
    });
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
      append(QString::fromUtf8(m_process.readAllStandardError()));
    });
    // Once the script has ended nobody reads the input, so the line is switched off while the
    // output stays readable.
    connect(&m_process, &QProcess::finished, this, [this] {
      m_input->setEnabled(false);
      append("\n[Beendet]");
    });
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
      const QString line = m_input->text();
      // The script reads from a pipe, which echoes nothing, so the typed line has to be shown
      // here.
      append(line + "\n");
      m_process.write((line + "\n").toUtf8());
      m_input->clear();
    });
  }
  // The script must not outlive its window. The wait is limited to one second so that closing
  // cannot hang.
  ~CQntToMusicConsole() override {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(1000);
    }
  }
  // Blocks for up to five seconds. True means that the interpreter started, not that the script
  // succeeded. The script is named without a path, so the working folder must be set first.
  bool start() {
    const PythonPaths paths = pythonPaths();
    m_process.setWorkingDirectory(QString::fromStdString(paths.scriptFolder));
    m_process.start(QString::fromStdString(paths.interpreter), {"-B", "SetupQ2M.py", "-l1"});
    return m_process.waitForStarted(5000);
  }

 private:
  // insertPlainText writes at the cursor, which a click may have moved, so the cursor goes to the
  // end first. The second move keeps the newest text in view.
  void append(const QString& text) {
    m_output->moveCursor(QTextCursor::End);
    m_output->insertPlainText(text);
    m_output->moveCursor(QTextCursor::End);
  }
  QPlainTextEdit* m_output;
  QLineEdit* m_input;
  QProcess m_process;
};

QPointer<CQntToMusicConsole> g_console;

}  // namespace

bool configureQntToMusic(int x, int y, std::string& error) {
  if (g_console) {
    g_console->show();
    g_console->raise();
    g_console->activateWindow();
    return true;
  }
  auto* console = new CQntToMusicConsole;
  if (!console->start()) {
    // This window was never shown, so no close would delete it. g_console is still empty, and a
    // later call can try again.
    delete console;
    error = "Fehler bei Python-Skript-Ausführung: Kann Python nicht starten.";
    return false;
  }
  console->move(keepOnScreen(QRect(QPoint(x, y), console->frameGeometry().size())));
  console->show();
  g_console = console;
  return true;
}

QWidget* qntToMusicConsole() { return g_console.data(); }
