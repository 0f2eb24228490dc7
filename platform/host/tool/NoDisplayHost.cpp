// The display host of command-line tools, which link the platform's objects
// without the GTK host (platform/CMakeLists.txt, QuorvelPlatformTool): no
// display is ever opened, so HostInitialize always settles on headless.
bool GtkHostStart(int* argc, char*** argv) { return false; }
