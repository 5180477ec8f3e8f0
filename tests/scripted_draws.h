// Scripted random draws: each draw must come with the expected bound, and a
// draw left over or one too many fails. A draw below 1 has one outcome and is
// answered without a script entry unless every draw is asked for.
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

// The next scripted draw, whatever its bound.
inline int TakeDraw(int n)
{
    if (Draws().empty()) {
        ADD_FAILURE() << "unexpected draw below " << n;
        return 0;
    }
    const Draw d = Draws().front();
    Draws().pop_front();
    EXPECT_EQ(n, d.bound) << "draw bound";
    return d.value;
}

inline int ScriptedDraw(int n) { return n == 1 ? 0 : TakeDraw(n); }

// The random draws answered from the script from now on; with everyDraw,
// those of one outcome need their entry too.
inline void Arm(bool everyDraw = false)
{
    Draws().clear();
    RandomDrawHook = everyDraw ? TakeDraw : ScriptedDraw;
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
