// Release steps whose own services have not landed yet, each with a least
// body in pending_release.cpp. Each goes when its real one arrives.
#pragma once

// The talk system's script file TalkHandle is closed; 1 when that went well.
int CloseTalkHandle();
