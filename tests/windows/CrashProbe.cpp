// Crashes on purpose: its test proves that a crash under Wine fails a test
// rather than exiting 0 or waiting in a crash dialog.
int main() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
