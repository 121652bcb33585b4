#pragma once

// Connects the assistant's step window to the spectrum views: their
// commands, state, documents and frames.
void installAssistViewServices();
