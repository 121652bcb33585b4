// Writes the program folder's pictures and toolbar strips, drawn by the
// program's own code, into the given folder.
#include "app/ProgramImages.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qs_make_images <program folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (!writeProgramImages(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "qs_make_images: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
