// Portrait overlays of the dialogue scenes.
#include "graphics/AntiAliasObject.h"

#include "graphics/memoryer.h"
#include "graphics/picput_softedge.h"
#include "graphics/qhv.h"
#include "shell/memory.h"
#include "shell/misc.h"

PortraitNode* PortraitList = nullptr;

namespace {

// The animation's current frame, or null when it cannot be had.
SpriteFrame* CurrentFrame(const ActRecord& a) { return GetSpriteFrame((uint16_t)a.spriteId, (uint16_t)a.frame); }

// Steps the animation once and builds the mask of the frame it lands on.
void StepAndMask(PortraitNode* node)
{
    node->mask = nullptr;
    if (!StepAct(&node->animation)) return;
    SpriteFrame* frame = CurrentFrame(node->animation);
    if (frame && frame->image) node->mask = BuildSoftEdgeMask(frame->image);
}

void FreeNode(PortraitNode* node)
{
    if (node->mask) MEM_FREE(node->mask);
    MEM_FREE(node);
}

}   // namespace

int CreatePortrait(int act, int qq, int x, int y)
{
    PortraitNode* node = static_cast<PortraitNode*>(MEM_ALLOC_ZERO(sizeof(PortraitNode)));
    if (!node) return act;
    ResetActRecord(&node->animation);
    node->keyAct = act;
    node->keyQq = qq;
    node->targetX = x;
    node->targetY = y & 0x7FFF;
    node->y = y & 0x7FFF;
    // Bit 15 of the operand: shown in place; otherwise it comes in from the nearer side.
    node->x = (y & 0x8000) ? x : (x < 320 ? -120 : 760);
    node->animation.act = (uint32_t)act;
    node->animation.qq = qq;
    StepAndMask(node);
    node->next = PortraitList;
    PortraitList = node;
    return act;
}

PortraitNode* FindPortrait(int act, int qq)
{
    for (PortraitNode* n = PortraitList; n; n = n->next)
        if (n->keyAct == act && n->keyQq == qq) return n;
    return nullptr;
}

int RemovePortrait(int act, int qq)
{
    for (PortraitNode** link = &PortraitList; *link; link = &(*link)->next) {
        PortraitNode* n = *link;
        if (n->keyAct == act && n->keyQq == qq) {
            *link = n->next;
            FreeNode(n);
            break;
        }
    }
    return 0;
}

int ChangePortrait(int act, int qq, int newAct, int newQq)
{
    PortraitNode* n = FindPortrait(act, qq);
    if (!n) return 0;
    n->keyAct = newAct;
    n->keyQq = newQq;
    n->animation.act = (uint32_t)newAct;
    n->animation.qq = newQq;
    if (n->mask) MEM_FREE(n->mask);
    StepAndMask(n);
    return 0;
}

int PopPortrait()
{
    PortraitNode* n = PortraitList;
    if (!n) return 0;
    PortraitList = n->next;
    FreeNode(n);
    return 0;
}

PortraitNode** GetPortraitList() { return &PortraitList; }

void DrawPortraits()
{
    for (PortraitNode* n = PortraitList; n; n = n->next) {
        if (n->mask) {
            SetSoftEdgeMask(n->mask);
            SpriteFrame* frame = CurrentFrame(n->animation);
            // PutSoftEdge itself refuses a mask built for another picture size.
            if (frame && frame->image) PutSoftEdge(n->x - n->animation.hotX, n->y - n->animation.hotY, frame->image);
        }
        n->x += (n->targetX - n->x) / 2;
    }
}
