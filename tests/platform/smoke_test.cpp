/*
 * Pins two message numbers to their Win32 values, without a window.
 */
#include <gtest/gtest.h>
#include "platform/win.h"

TEST(Platform, MessageConstants)
{
    EXPECT_EQ(WM_USER + 4, 0x404u);
    EXPECT_EQ(WM_DESTROY, 2u);
}
