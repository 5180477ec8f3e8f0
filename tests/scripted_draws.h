// Scripted random draws: each draw must come with the expected bound, and a
// draw left over or one too many fails. A draw below 1 has one outcome and is
// answered without a script entry.
#pragma once
#include <gtest/gtest.h>
#include <deque>
#include <initializer_list>
#include "shell/Random.h"

namespace drawscript {

struct Draw {
    int bound;
    int value;
};

inline std::deque<Draw>& Draws()
{
    static std::deque<Draw> d;
    return d;
}

inline int ScriptedDraw(int n)
{
    if (n == 1) return 0;
    if (Draws().empty()) {
        ADD_FAILURE() << "unexpected draw below " << n;
        return 0;
    }
    const Draw d = Draws().front();
    Draws().pop_front();
    EXPECT_EQ(n, d.bound) << "draw bound";
    return d.value;
}

// The random draws answered from the script from now on.
inline void Arm()
{
    Draws().clear();
    RandomDrawHook = ScriptedDraw;
}

// Every scripted draw must have been taken; the real draws again.
inline void Disarm()
{
    EXPECT_TRUE(Draws().empty()) << Draws().size() << " scripted draws not taken";
    RandomDrawHook = nullptr;
}

inline void Expect(std::initializer_list<Draw> draws)
{
    for (const Draw& d : draws) Draws().push_back(d);
}

}   // namespace drawscript
