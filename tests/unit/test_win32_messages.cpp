// The windowing stand-in's message semantics, on SDL's dummy video driver (no display needed).
#include "win32/desktop_scale.h"
#include "win32/presentation.h"
#include "win32/win32_state.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Delivered {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Delivered> delivered;

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    delivered.push_back({window, message, wParam, lParam});
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

WNDCLASSEXW classNamed(LPCWSTR name) {
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.lpfnWndProc = recordingProcedure;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.lpszClassName = name;
    return wc;
}

std::vector<MSG> drainQueue() {
    std::vector<MSG> messages;
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        messages.push_back(msg);
    }
    return messages;
}

std::vector<MSG> messagesOfType(const std::vector<MSG>& messages, UINT message) {
    std::vector<MSG> found;
    for (const MSG& m : messages) {
        if (m.message == message) {
            found.push_back(m);
        }
    }
    return found;
}

class Win32Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WNDCLASSEXW wc = classNamed(L"TestWindowClass");
        static const ATOM atom = RegisterClassExW(&wc);
        ASSERT_NE(atom, 0);
    }

    void SetUp() override {
        window = CreateWindowExW(0, L"TestWindowClass", L"Test", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                 600, NULL, NULL, NULL, NULL);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        drainQueue();
        delivered.clear();
    }

    void TearDown() override {
        DestroyWindow(window);
        drainQueue();
        delivered.clear();
    }

    Uint32 sdlId() const { return SDL_GetWindowID(findWindow(window)->sdl); }

    void pushWindowEvent(Uint8 event, int data1 = 0, int data2 = 0) const {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = sdlId();
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    void pushKey(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = type;
        e.key.windowID = sdlId();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    HWND window = nullptr;
};

TEST_F(Win32Window, CreationAndFirstShowingSendSizeBeforeReturning) {
    HWND other = CreateWindowExW(0, L"TestWindowClass", L"Other", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                 200, NULL, NULL, NULL, NULL);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(delivered[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(delivered[0].lParam, MAKELPARAM(320, 200));

    EXPECT_FALSE(ShowWindow(other, SW_SHOWDEFAULT));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(delivered[1].lParam, MAKELPARAM(320, 200));
    EXPECT_TRUE(ShowWindow(other, SW_SHOW));

    // Sent, not posted: nothing about the size is left in the queue.
    EXPECT_TRUE(messagesOfType(drainQueue(), WM_SIZE).empty());
    DestroyWindow(other);
}

// As when a window manager sizes the window while it is first shown: the WM_SIZE sent during
// ShowWindow still carries the size asked for, and the real one follows as a posted WM_SIZE,
// which a program handles once its device exists.
TEST_F(Win32Window, SizeTheWindowSystemChoseComesAfterTheFirstShowing) {
    HWND other = CreateWindowExW(0, L"TestWindowClass", L"Other", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                 200, NULL, NULL, NULL, NULL);
    ASSERT_NE(other, nullptr);
    SDL_SetWindowSize(findWindow(other)->sdl, 400, 300);
    delivered.clear();
    ShowWindow(other, SW_SHOWDEFAULT);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].lParam, MAKELPARAM(320, 200));
    const std::vector<MSG> sizes = messagesOfType(drainQueue(), WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].hwnd, other);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(400, 300));
    DestroyWindow(other);
}

TEST_F(Win32Window, QuitComesAfterTheQueueIsDrainedWithItsCode) {
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageW(window, 0x0400, 1, 0));
    ASSERT_TRUE(PostMessageW(window, 0x0400, 2, 0));

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_FALSE(PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE));
}

TEST_F(Win32Window, CloseThroughTheDefaultProcedureDestroysTheWindowWithinTheCall) {
    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.hwnd = window;
    msg.message = WM_CLOSE;
    DispatchMessageW(&msg);

    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(delivered[1].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(delivered[1].window, window);
    RECT client;
    EXPECT_FALSE(GetClientRect(window, &client));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(delivered.size(), 2u);

    const std::vector<MSG> rest = drainQueue();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(rest[0].wParam, 0u);
}

TEST_F(Win32Window, CloseRequestsBecomeWindowClose) {
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit;
    std::memset(&quit, 0, sizeof(quit));
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    // One close for the window asked, not a second one for the quit request that follows it.
    std::vector<MSG> closes = messagesOfType(drainQueue(), WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].hwnd, window);

    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    closes = messagesOfType(drainQueue(), WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].hwnd, window);
}

struct KeyCase {
    const char* name;
    Uint32 type;
    SDL_Scancode scancode;
    Uint16 mod;
    Uint8 repeat;
    UINT message;
    WPARAM virtualKey;
    unsigned scanCode;
    bool extended;
    bool altContext;
    bool previouslyDown;
};

const KeyCase keyCases[] = {
    {"a", SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE, 0, WM_KEYDOWN, 'A', 0x1E, false, false, false},
    {"a up", SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE, 0, WM_KEYUP, 'A', 0x1E, false, false, true},
    {"7", SDL_KEYDOWN, SDL_SCANCODE_7, KMOD_NONE, 0, WM_KEYDOWN, '7', 0x08, false, false, false},
    {"up repeat", SDL_KEYDOWN, SDL_SCANCODE_UP, KMOD_NONE, 1, WM_KEYDOWN, VK_UP, 0x48, true, false,
     true},
    {"left", SDL_KEYDOWN, SDL_SCANCODE_LEFT, KMOD_NONE, 0, WM_KEYDOWN, VK_LEFT, 0x4B, true, false,
     false},
    {"right", SDL_KEYDOWN, SDL_SCANCODE_RIGHT, KMOD_NONE, 0, WM_KEYDOWN, VK_RIGHT, 0x4D, true,
     false, false},
    {"down", SDL_KEYDOWN, SDL_SCANCODE_DOWN, KMOD_NONE, 0, WM_KEYDOWN, VK_DOWN, 0x50, true, false,
     false},
    {"page up", SDL_KEYDOWN, SDL_SCANCODE_PAGEUP, KMOD_NONE, 0, WM_KEYDOWN, VK_PRIOR, 0x49, true,
     false, false},
    {"page down", SDL_KEYDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 0, WM_KEYDOWN, VK_NEXT, 0x51, true,
     false, false},
    {"home", SDL_KEYDOWN, SDL_SCANCODE_HOME, KMOD_NONE, 0, WM_KEYDOWN, VK_HOME, 0x47, true, false,
     false},
    {"end", SDL_KEYDOWN, SDL_SCANCODE_END, KMOD_NONE, 0, WM_KEYDOWN, VK_END, 0x4F, true, false,
     false},
    {"keypad 1 num lock", SDL_KEYDOWN, SDL_SCANCODE_KP_1, KMOD_NUM, 0, WM_KEYDOWN, VK_NUMPAD1, 0x4F,
     false, false, false},
    {"keypad 1 no num lock", SDL_KEYDOWN, SDL_SCANCODE_KP_1, KMOD_NONE, 0, WM_KEYDOWN, VK_END, 0x4F,
     false, false, false},
    {"keypad enter", SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0, WM_KEYDOWN, VK_RETURN, 0x1C,
     true, false, false},
    {"right ctrl", SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL, 0, WM_KEYDOWN, VK_CONTROL, 0x1D,
     true, false, false},
    {"left shift", SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0, WM_KEYDOWN, VK_SHIFT, 0x2A,
     false, false, false},
    {"f24", SDL_KEYDOWN, SDL_SCANCODE_F24, KMOD_NONE, 0, WM_KEYDOWN, VK_F24, 0x76, false, false,
     false},
    {"oem 1", SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON, KMOD_NONE, 0, WM_KEYDOWN, VK_OEM_1, 0x27, false,
     false, false},
    {"left alt", SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_NONE, 0, WM_SYSKEYDOWN, VK_MENU, 0x38, false,
     true, false},
    {"alt+up", SDL_KEYDOWN, SDL_SCANCODE_UP, KMOD_LALT, 0, WM_SYSKEYDOWN, VK_UP, 0x48, true, true,
     false},
    {"alt+up up", SDL_KEYUP, SDL_SCANCODE_UP, KMOD_LALT, 0, WM_SYSKEYUP, VK_UP, 0x48, true, true,
     true},
    {"right alt up", SDL_KEYUP, SDL_SCANCODE_RALT, KMOD_NONE, 0, WM_SYSKEYUP, VK_MENU, 0x38, true,
     false, true},
    {"f10", SDL_KEYDOWN, SDL_SCANCODE_F10, KMOD_NONE, 0, WM_SYSKEYDOWN, VK_F10, 0x44, false, false,
     false},
};

TEST_F(Win32Window, KeyEventsBecomeKeyMessages) {
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        pushKey(c.type, c.scancode, c.mod, c.repeat);
        const std::vector<MSG> messages = drainQueue();
        ASSERT_EQ(messages.size(), 1u);
        const MSG& m = messages[0];
        const DWORD l = static_cast<DWORD>(m.lParam);
        EXPECT_EQ(m.hwnd, window);
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.wParam, c.virtualKey);
        EXPECT_EQ(l & 0xFFFF, 1u);
        EXPECT_EQ((l >> 16) & 0xFF, c.scanCode);
        EXPECT_EQ(((l >> 24) & 1) != 0, c.extended);
        EXPECT_EQ(((l >> 29) & 1) != 0, c.altContext);
        EXPECT_EQ(((l >> 30) & 1) != 0, c.previouslyDown);
        EXPECT_EQ(((l >> 31) & 1) != 0, c.type == SDL_KEYUP);
    }
}

TEST_F(Win32Window, KeysWithoutVirtualKeyAreDropped) {
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_EQUALS);
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY);
    EXPECT_TRUE(drainQueue().empty());
}

struct CharacterCase {
    const char* name;
    SDL_Scancode scancode;
    Uint16 mod;
    UINT message; // 0: no character
    WPARAM character;
};

const CharacterCase characterCases[] = {
    {"a", SDL_SCANCODE_A, KMOD_NONE, WM_CHAR, 'a'},
    {"shift+a", SDL_SCANCODE_A, KMOD_LSHIFT, WM_CHAR, 'A'},
    {"caps+shift+a", SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, WM_CHAR, 'a'},
    {"shift+1", SDL_SCANCODE_1, KMOD_RSHIFT, WM_CHAR, '!'},
    {"ctrl+c", SDL_SCANCODE_C, KMOD_LCTRL, WM_CHAR, 3},
    {"enter", SDL_SCANCODE_RETURN, KMOD_NONE, WM_CHAR, '\r'},
    {"keypad 5 num lock", SDL_SCANCODE_KP_5, KMOD_NUM, WM_CHAR, '5'},
    {"alt+a", SDL_SCANCODE_A, KMOD_LALT, WM_SYSCHAR, 'a'},
    {"left", SDL_SCANCODE_LEFT, KMOD_NONE, 0, 0},
    {"page up", SDL_SCANCODE_PAGEUP, KMOD_NONE, 0, 0},
    {"keypad 5 no num lock", SDL_SCANCODE_KP_5, KMOD_NONE, 0, 0},
    {"f1", SDL_SCANCODE_F1, KMOD_NONE, 0, 0},
    // Two keys of one PC scan code (0x2B): each types its own character.
    {"backslash", SDL_SCANCODE_BACKSLASH, KMOD_NONE, WM_CHAR, '\\'},
    {"non-US hash", SDL_SCANCODE_NONUSHASH, KMOD_NONE, WM_CHAR, '#'},
};

TEST_F(Win32Window, TranslateMessagePostsTheTypedCharacterNext) {
    for (const CharacterCase& c : characterCases) {
        SCOPED_TRACE(c.name);
        pushKey(SDL_KEYDOWN, c.scancode, c.mod);
        pushKey(SDL_KEYUP, c.scancode, c.mod);
        MSG key;
        ASSERT_TRUE(PeekMessageW(&key, NULL, 0, 0, PM_REMOVE));
        EXPECT_TRUE(TranslateMessage(&key));
        MSG next;
        ASSERT_TRUE(PeekMessageW(&next, NULL, 0, 0, PM_REMOVE));
        if (c.message == 0) {
            EXPECT_TRUE(next.message == WM_KEYUP || next.message == WM_SYSKEYUP);
        } else {
            EXPECT_EQ(next.message, c.message);
            EXPECT_EQ(next.wParam, c.character);
            EXPECT_EQ(next.lParam, key.lParam);
            EXPECT_EQ(next.hwnd, window);
        }
        drainQueue();
    }
}

TEST_F(Win32Window, TranslateMessageIgnoresOtherMessages) {
    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.hwnd = window;
    msg.message = WM_SIZE;
    EXPECT_FALSE(TranslateMessage(&msg));
    EXPECT_TRUE(drainQueue().empty());
}

TEST_F(Win32Window, WindowEventsBecomeOneSizeMessageEach) {
    pushWindowEvent(SDL_WINDOWEVENT_RESIZED, 640, 480);
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 70000, 300);
    const std::vector<MSG> sizes = messagesOfType(drainQueue(), WM_SIZE);
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(640, 480));
    EXPECT_EQ(sizes[1].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_EQ(sizes[1].lParam, 0);
    // Restoring asks the window system again: the pushed resize did not change the window.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(findWindow(window)->sdl, &width, &height);
    EXPECT_EQ(sizes[2].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(sizes[2].lParam, MAKELPARAM(width, height));
    EXPECT_EQ(sizes[3].lParam, MAKELPARAM(0xFFFF, 300));
    // GetClientRect gives the size the last WM_SIZE told of, unclamped.
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 70000);
    EXPECT_EQ(client.bottom, 300);
}

TEST(Win32Class, RegistrationRejectsBadClasses) {
    WNDCLASSEXW good = classNamed(L"RegistrationTestClass");
    WNDCLASSEXW wrongSize = good;
    wrongSize.cbSize = sizeof(WNDCLASSEXW) - 1;
    WNDCLASSEXW noProcedure = good;
    noProcedure.lpfnWndProc = nullptr;
    WNDCLASSEXW noName = good;
    noName.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassExW(nullptr), 0);
    EXPECT_EQ(RegisterClassExW(&wrongSize), 0);
    EXPECT_EQ(RegisterClassExW(&noProcedure), 0);
    EXPECT_EQ(RegisterClassExW(&noName), 0);

    // The name is copied and compared as a string, not as a pointer.
    std::wstring name = L"RegistrationTestClass";
    good.lpszClassName = name.c_str();
    EXPECT_NE(RegisterClassExW(&good), 0);
    const std::wstring sameName = L"RegistrationTestClass";
    good.lpszClassName = sameName.c_str();
    EXPECT_EQ(RegisterClassExW(&good), 0);
    name = L"overwritten";

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL,
                              NULL, NULL, NULL),
              nullptr);
    HWND window = CreateWindowExW(0, L"RegistrationTestClass", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                  100, NULL, NULL, NULL, NULL);
    EXPECT_NE(window, nullptr);
    DestroyWindow(window);
    drainQueue();
}

TEST(Win32Cursor, OnlyTheArrowIsKnown) {
    EXPECT_NE(LoadCursorW(NULL, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorW(NULL, MAKEINTRESOURCEW(32513)), nullptr);
}

TEST_F(Win32Window, CaptionIsUtf8) {
    HWND other = CreateWindowExW(0, L"TestWindowClass", L"Gr\u00FC\u00DFe \u263A \U0001F600",
                                 WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL, NULL, NULL);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(findWindow(other)->sdl)),
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x98\xBA \xF0\x9F\x98\x80");
    DestroyWindow(other);

    const wchar_t surrogatePair[] = {0xD83D, 0xDE00, 0};
    const wchar_t loneSurrogate[] = {L'a', 0xDC00, L'b', 0};
    const wchar_t beyondUnicode[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(utf8FromWide(surrogatePair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8FromWide(loneSurrogate), "a\xEF\xBF\xBD"
                                           "b");
    EXPECT_EQ(utf8FromWide(beyondUnicode), "\xEF\xBF\xBD");
}

TEST_F(Win32Window, PresentationTargetIsTheClientArea) {
    EXPECT_TRUE(presentationAvailable(window));
    PresentationTarget target;
    ASSERT_TRUE(presentationBegin(window, 7, &target));
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(target.pixels.width, client.right);
    EXPECT_EQ(target.pixels.height, client.bottom);
    EXPECT_GE(target.pixels.pitchBytes, target.pixels.width * 4);
    target.pixels.row(target.pixels.height - 1)[target.pixels.width - 1] = 0x00FF00FFu;
    EXPECT_FALSE(target.holdsPicture); // new pixels
    presentationEnd(window, 7, nullptr);

    ASSERT_TRUE(presentationBegin(window, 7, &target));
    EXPECT_TRUE(target.holdsPicture); // the same pixels, holding what was filled
    presentationEnd(window, 8, nullptr);
    ASSERT_TRUE(presentationBegin(window, 7, &target));
    EXPECT_FALSE(target.holdsPicture); // they hold 8 now
    presentationEnd(window, 8, nullptr);

    // What the window system may have lost is not held any more.
    const struct {
        const char* name;
        std::function<void()> loseIt;
    } losses[] = {
        {"exposed", [&] { pushWindowEvent(SDL_WINDOWEVENT_EXPOSED); }},
        {"minimised and restored",
         [&] {
             pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
             drainQueue();
             EXPECT_FALSE(presentationBegin(window, 8, &target));
             pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
         }},
        {"re-made for another size", [&] { SDL_SetWindowSize(findWindow(window)->sdl, 320, 200); }},
    };
    for (const auto& loss : losses) {
        loss.loseIt();
        drainQueue();
        ASSERT_TRUE(presentationBegin(window, 8, &target)) << loss.name;
        EXPECT_FALSE(target.holdsPicture) << loss.name;
        presentationEnd(window, 8, nullptr);
    }
    ASSERT_TRUE(presentationBegin(window, 8, &target));
    EXPECT_EQ(target.pixels.width, 320);
    EXPECT_TRUE(target.holdsPicture);
    presentationEnd(window, 9, nullptr);

    DestroyWindow(window);
    EXPECT_FALSE(presentationBegin(window, 9, &target));
    EXPECT_FALSE(presentationAvailable(window));
}

// A presenter of SDL's surface whose clock tells whether refreshes still come, as Wayland's
// frame callbacks stop for a hidden surface.
class ClockedPresenter : public Presenter, public DisplayClock {
  public:
    explicit ClockedPresenter(std::unique_ptr<Presenter> surface) : surface(std::move(surface)) {}
    bool begin(WindowSize size, PixelRect* pixels, bool* keptShown) override {
        return surface->begin(size, pixels, keptShown);
    }
    void end(const std::vector<PixelBounds>* rects) override { surface->end(rects); }
    bool shown(ConstPixelRect* pixels) const override { return surface->shown(pixels); }
    DisplayClock* clock() override { return this; }
    bool waitForRefresh(std::chrono::steady_clock::time_point) override {
        ++waits;
        return true;
    }
    std::uint64_t lastRefresh() const override { return waits; }
    bool showing() override { return refreshesCome; }

    std::unique_ptr<Presenter> surface;
    bool refreshesCome = true;
    int waits = 0;
};

TEST_F(Win32Window, AWindowWhoseRefreshesStoppedIsNotDrawnIntoAndWaitsForEvents) {
    WindowRecord* record = findWindow(window);
    auto owned = std::make_unique<ClockedPresenter>(makeSdlSurfacePresenter(record->sdl));
    ASSERT_NE(owned->surface, nullptr);
    ClockedPresenter* presenter = owned.get();
    record->presentation.chosen = true;
    record->presentation.presenter = std::move(owned);
    PresentationTarget target;
    ASSERT_TRUE(presentationBegin(window, 1, &target));
    presentationEnd(window, 1, nullptr);
    presentationWaitForRefresh(window);
    EXPECT_EQ(presenter->waits, 1); // the presenter's own clock paces

    presenter->refreshesCome = false;
    EXPECT_FALSE(presentationBegin(window, 1, &target));
    pushWindowEvent(SDL_WINDOWEVENT_MOVED); // an event ends the wait of a window not shown
    const auto start = std::chrono::steady_clock::now();
    presentationWaitForRefresh(window);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(presenter->waits, 1);

    presenter->refreshesCome = true;
    EXPECT_TRUE(presentationBegin(window, 1, &target));
    presentationEnd(window, 1, nullptr);
}

TEST(DesktopScale, ComesFromTheOverrideElseGdkScaleElseXftDpi) {
    const char* const resources = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    const struct {
        const char* resources;
        const char* gdkScale;
        const char* override;
        int scale;
    } cases[] = {
        {nullptr, nullptr, nullptr, 1},
        {"Xft.dpi:\t96\n", nullptr, nullptr, 1},
        {"Xft.dpi:\t191\n", nullptr, nullptr, 1},
        {resources, nullptr, nullptr, 2},
        {"Xft.dpi: 288", nullptr, nullptr, 3},
        {"Xft.dpi:\t240\n", nullptr, nullptr, 2}, // 2.5: the whole factor below
        {"Xft.dpiX:\t192\nMy.Xft.dpi:\t192\n", nullptr, nullptr, 1},
        {nullptr, "2", nullptr, 2},
        {resources, "1", nullptr, 1},
        {nullptr, "2x", nullptr, 1},
        {nullptr, "0", nullptr, 1},
        {resources, nullptr, "1", 1}, // how a user turns it off
        {nullptr, nullptr, "3", 3},
        {resources, "3", "", 3},
        {resources, nullptr, "many", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopScaleFrom(c.resources, c.gdkScale, c.override), c.scale)
            << (c.resources ? c.resources : "-") << " GDK_SCALE=" << (c.gdkScale ? c.gdkScale : "-")
            << " FSCENE_X11_SCALE=" << (c.override ? c.override : "-");
    }
}

// Screen pixels of their own, which may lose what they held, and what the last end named.
class ScreenPixels : public Presenter {
  public:
    bool begin(WindowSize size, PixelRect* pixels, bool* keptShown) override {
        if (size != held) {
            pixels_.assign(std::size_t(size.width) * size.height, 0);
            held = size;
            kept = false;
        }
        *pixels = {pixels_.data(), held.width, held.height, held.width * 4};
        *keptShown = kept;
        return true;
    }
    void end(const std::vector<PixelBounds>* rects) override {
        kept = true;
        whole = rects == nullptr;
        lastRects = rects != nullptr ? *rects : std::vector<PixelBounds>();
    }
    bool shown(ConstPixelRect*) const override { return false; }

    std::uint32_t at(int x, int y) const { return pixels_[std::size_t(y) * held.width + x]; }

    std::vector<std::uint32_t> pixels_;
    WindowSize held;
    bool kept = false;
    bool whole = false;
    std::vector<PixelBounds> lastRects;
};

TEST(ScaledPresenter, MagnifiesEachPixelIntoASquareAndSendsTheChangedRectsMagnified) {
    auto owned = std::make_unique<ScreenPixels>();
    ScreenPixels* screen = owned.get();
    std::unique_ptr<Presenter> scaled = makeScaledPresenter(std::move(owned), 2);
    auto fill = [&](std::function<std::uint32_t(int, int)> colour, bool expectKept) {
        PixelRect pixels;
        bool kept = false;
        ASSERT_TRUE(scaled->begin({3, 2}, &pixels, &kept));
        ASSERT_EQ(pixels.width, 3);
        EXPECT_EQ(kept, expectKept);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                pixels.row(y)[x] = colour(x, y);
            }
        }
    };
    auto expectMagnified = [&](const char* when) {
        ConstPixelRect program;
        ASSERT_TRUE(scaled->shown(&program));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(screen->at(x, y), program.row(y / 2)[x / 2]) << when << x << "," << y;
            }
        }
    };
    fill([](int x, int y) { return std::uint32_t(1 + x + 3 * y); }, false);
    scaled->end(nullptr);
    EXPECT_EQ(screen->held, (WindowSize{6, 4}));
    expectMagnified("first ");

    fill([](int x, int y) { return x == 2 && y == 1 ? 99u : std::uint32_t(1 + x + 3 * y); }, true);
    const std::vector<PixelBounds> changed = {{2, 1, 3, 2}};
    scaled->end(&changed);
    ASSERT_FALSE(screen->whole);
    ASSERT_EQ(screen->lastRects.size(), 1u);
    EXPECT_EQ(screen->lastRects[0].left, 4);
    EXPECT_EQ(screen->lastRects[0].bottom, 4);
    expectMagnified("a rect ");

    screen->kept = false; // the window system lost the screen's pixels: all of them again
    screen->pixels_.assign(screen->pixels_.size(), 0);
    fill([](int x, int y) { return std::uint32_t(1 + x + 3 * y); }, true);
    scaled->end(&changed);
    EXPECT_TRUE(screen->whole);
    expectMagnified("lost ");
}

TEST_F(Win32Window, RefreshWaitsKeepTheDisplayRateCheaply) {
    const int frames = 30;
    presentationWaitForRefresh(window); // starts the schedule
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        presentationWaitForRefresh(window);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // The dummy display has no known rate, so 60 Hz.
    EXPECT_GE(seconds, 0.97 * frames / 60.0);
    EXPECT_LE(seconds, 1.5 * frames / 60.0);
    EXPECT_LT(cpuSeconds / frames, 0.001);
}

// A window not shown costs few wake-ups, yet an event for it (a restore, a close) ends the wait.
TEST_F(Win32Window, RefreshWaitsWhileHiddenAreLongButEndAtAnEvent) {
    ShowWindow(window, SW_HIDE);
    drainQueue();
    auto secondsOfOneWait = [this] {
        const auto start = std::chrono::steady_clock::now();
        presentationWaitForRefresh(window);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    EXPECT_GE(secondsOfOneWait(), 0.15); // at most a few wake-ups a second
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_LT(secondsOfOneWait(), 0.1);
    const std::vector<MSG> closes = messagesOfType(drainQueue(), WM_CLOSE);
    EXPECT_EQ(closes.size(), 1u);
}

} // namespace
