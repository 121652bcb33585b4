#pragma once

class CAnwendung;
class CDocument;

// Gives the program its spectrum windows: projects open in a spectrum frame
// in the main frame's client area, and a new project's first frame, made
// invisible while the project is filled, is shown once it is complete.
void installSpektrumWindows(CAnwendung& app);

// Shows the first frame of a project with its initial update; false when the
// project has no spectrum frame.
bool showFirstSpektrumFrame(CAnwendung& app, CDocument* doc);
