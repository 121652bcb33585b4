#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

// A picture of the program folder's "Images" by its file name; a null
// image for a name it does not know.
QImage makeProgramImage(const QString& name);
const QStringList& programImageNames();
// Writes "Images" and the toolbar strips of "Symbols" into the folder.
bool writeProgramImages(const QString& programFolder);
