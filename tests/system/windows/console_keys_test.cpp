// The key filter of the key wait: tmux cannot send a bare Shift, so the keys that alone end
// nothing are shown here.
#include "system/windows/console_io.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace fanfoldr {
namespace {

INPUT_RECORD key(WORD virtual_key, bool down = true, WCHAR character = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

TEST(KeyFilter, ModifiersAndLockKeysAloneEndNothing) {
    for (const WORD alone :
         {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL, VK_LWIN, VK_RWIN})
        EXPECT_FALSE(is_key_press(key(alone))) << alone;
}

TEST(KeyFilter, AnyOtherKeyGoingDownEndsTheWait) {
    EXPECT_TRUE(is_key_press(key('X', true, L'x')));
    EXPECT_TRUE(is_key_press(key(VK_RETURN, true, L'\r')));
    EXPECT_TRUE(is_key_press(key(VK_ESCAPE, true, 0x1B)));
    EXPECT_TRUE(is_key_press(key(VK_F1)));
    EXPECT_TRUE(is_key_press(key(VK_LEFT)));
    // A key coming up, a mouse move or a window resize is no key press.
    EXPECT_FALSE(is_key_press(key('X', false, L'x')));
    INPUT_RECORD mouse{};
    mouse.EventType = MOUSE_EVENT;
    EXPECT_FALSE(is_key_press(mouse));
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    EXPECT_FALSE(is_key_press(resize));
}

} // namespace
} // namespace fanfoldr
