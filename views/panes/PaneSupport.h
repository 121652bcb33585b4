#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

// What the panes of the spectrum window share: where their read-outs go,
// their pictures and background, and the modifier keys they read.

// The window the panes write their status texts into: the one set here, or
// the main frame's status bar; null when there is neither.
QWidget* paneStatusWindow();
// Null gives the main frame's status bar back.
void setPaneStatusWindow(QWidget* window);
void setPaneStatusText(const QString& text);

// The 43 control-pane pictures of 30 x 30 side by side (1290 x 30).
const QImage& paneIconStrip();
constexpr int paneIconSize = 30;
constexpr int paneIconCount = 43;

// "poolButtons.png" of the program's "Symbols" folder when it is there,
// else the copy built into the program.
QString poolButtonsPath();

// The main frame's background stretched over width x height, or a plain
// fill without a main frame; at least 1 x 1.
QPixmap paneBackground(int width, int height);

// The modifier keys held now, for what has no event to take them from (a
// menu command, a slider's move); tests replace it.
extern std::function<Qt::KeyboardModifiers()> paneKeyModifiers;
