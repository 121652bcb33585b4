#pragma once

class CRahmen;

// Connects the spectrum view's dialog hooks to the program's dialogs: the
// tuning and key confirmations, the tone-view background and the bar-line
// view. The model asks through the hooks so that it stays free of widgets.
void installSpectrumDialogHooks();

// The dialogs and detections of the set-up of a new spectrum window.
void installDeferredSetupDialogs();

// The tone commands' dialogs (toneEditHooks()), the main frame's tone
// clipboard and settings; part of installSpectrumDialogHooks.
void installToneEditDialogs();

// The main frame's "Wave-Instrumente" dialog with the keyboard's sound and
// the frame's status bar.
void installWaveInstrumentsDialog(CRahmen& frame);
