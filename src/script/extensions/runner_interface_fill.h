// Filling the runner interface that native extensions receive (script/extensions/runner_interface.h).
#pragma once

struct QXRunnerInterface;

// Fills every entry (31 stays null): those of the script layer and below here, the rest through the
// installed extension services; entries that nothing installed stay null.
void Extension_FillRunnerInterface(QXRunnerInterface* table);
// The entries of the save area and the file sandbox (part of the above).
void Extension_FillFileEntries(QXRunnerInterface* table);
