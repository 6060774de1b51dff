#pragma once

// A monitor plugged into a headless mutter at run time: a screen cast of a
// virtual monitor (mutter's RecordVirtual), whose monitor appears once its
// PipeWire stream has a size, which this process then consumes. Run in a
// process of its own; the monitor goes when that process ends (mutter ends
// the cast of a client that leaves the bus).
// Returns only on failure, having said why.
int PlugVirtualMonitor(int width, int height);
