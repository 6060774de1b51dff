#pragma once

// Qt's colour dialog keeps its custom colours in the user's QtProject.conf,
// read when a dialog is first made and written back at exit. Kulvet keeps its
// custom colours in memory for the run and reads and writes no settings: this
// points every settings scope at a place that can never exist.
void KeepQtSettingsOffDisk();
