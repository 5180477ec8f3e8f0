// The message queue: one thread, one queue. SendMessage calls the window
// procedure directly (and may re-enter it); PostMessage queues; the peek and
// get calls pump the platform's events into the queue first.
#include <cstring>
#include <deque>
#include <memory>
#include <vector>
#include "platform/sdl_internal.h"

namespace {

std::deque<MSG> Queue;
bool QuitPosted = false;
int QuitCode = 0;

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi)
{
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// The first matching queued message, or the quit message once nothing else waits.
bool TakeMessage(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    for (auto it = Queue.begin(); it != Queue.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        if (out) *out = *it;
        if (remove) Queue.erase(it);
        return true;
    }
    if (QuitPosted && Queue.empty()) {
        if (out) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = (WPARAM)QuitCode;
            out->time = timeGetTime();
        }
        if (remove) QuitPosted = false;
        return true;
    }
    return false;
}

}   // namespace

bool PlatformWindowAlive(HWND hwnd);   // window_sdl.cpp

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!hwnd || hwnd->foreign || !PlatformWindowAlive(hwnd) || !hwnd->proc) return 0;
    return hwnd->proc(hwnd, msg, wp, lp);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (hwnd && (hwnd->foreign || !PlatformWindowAlive(hwnd))) return 0;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = timeGetTime();
    Queue.push_back(m);
    return 1;
}

void PostQuitMessage(int code)
{
    QuitPosted = true;
    QuitCode = code;
}

BOOL PeekMessage(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
    PumpSdlEvents();
    return TakeMessage(out, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? 1 : 0;
}

BOOL GetMessage(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax)
{
    MSG m;
    for (;;) {
        PumpSdlEvents();
        if (TakeMessage(&m, hwnd, filterMin, filterMax, true)) break;
        WaitSdlEvent(10);
    }
    if (out) *out = m;
    return m.message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG*)
{
    // Typed text arrives as its own events; nothing to derive from key messages.
    return 0;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

void ResetMessageQueue()
{
    Queue.clear();
    QuitPosted = false;
    QuitCode = 0;
}

size_t QueuedMessageCount() { return Queue.size() + (QuitPosted ? 1 : 0); }

void DropMessagesOf(HWND hwnd)
{
    for (auto it = Queue.begin(); it != Queue.end();) {
        if (it->hwnd == hwnd) it = Queue.erase(it);
        else ++it;
    }
}
