#pragma once

class CAnwendung;

// Gives the program its wave windows: a wave pool opens in a wave frame in
// the main frame's client area.
void installWaveWindows(CAnwendung& app);
