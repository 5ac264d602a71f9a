#include <windows.h>

#include <chrono>
#include <thread>

VOID WINAPI Sleep(DWORD dwMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
