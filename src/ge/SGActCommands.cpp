// GE commands of actors, sprites and the scene: thin handlers over the object
// toolkit.
#include <cstring>
#include <initializer_list>

#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/GeScript.h"
#include "ge/SGCanvas.h"
#include "ge/SGCommands.h"
#include "ge/SGDataBase.h"
#include "ge/SGDraw2D.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"

namespace {

// Turns script commands into calls on the object toolkit and then moves the script on. StepScript
// calls the handlers through the table that RegisterActorCommands fills; those with parameters
// copy the block first and read it by index. A handler finishes through Advance, or through
// ContinueCommand where the script need not pause, while CmdWaitSequences holds the script by
// returning without moving it. Some commands act only through shared state: option bits, the act
// scale and scratch words set by one command are there for later ones.
int P(int i, const GeParamBlock* b) { return GeParam(i, b); }
int Count(const GeParamBlock* b) { return b ? (int)b->count : 0; }

void Advance() { NextCommand(1); }

// The shift is added to the current position, so calling this twice for one placement moves the
// object twice. Canvas widths other than 640 leave it alone.
void ShiftForNarrowCanvas(GeObject* o)
{
    if (o && Canvas.canvasWidth == 640) {
        o->x += kCanvasShiftX;
        o->y += kCanvasShiftY;
    }
}

void CmdSceneSprite(GeParamBlock* b)
{
    CopyCommandParams(b);
    AddSceneSprite(P(0, b) == 1 ? 4 : 0, P(1, b), P(2, b));
    Advance();
}

// A one-shot act object of kind 3 with id 0xFFFF at a fixed position.
void DirectAct(int x, int y, int act, int qq, int first, int last, int overlayAct, int overlayQq)
{
    GeObject* o = NewGeObject(3);
    if (!o) return;
    o->id = 0xFFFF;
    o->x = x;
    o->y = y;
    SetObjFlag(o, OBJ_ONE_SHOT);
    o->sprites[0] = NewAnimationRange(DRAW_ACT, act, qq, first, last);
    // Overlay act 0 means no overlay. The overlay hangs on the sprite, so it is made only when the
    // sprite exists.
    if (o->sprites[0] && overlayAct) o->sprites[0]->overlay = NewActRecord(overlayAct, overlayQq);
    // An object the list did not take still belongs to this function and must be freed here.
    if (!AddGeObject(o, nullptr)) FreeGeObject(o);
}

void CmdPlayAct(GeParamBlock* b)
{
    CopyCommandParams(b);
    // Bit 17 is good for one PLAYACT: it is read and cleared before the parameters are checked, so
    // a malformed command uses it up too. CmdActOption sets it with word 1, bit 17.
    const bool sameFrame = (ActOptionsB & (1u << 17)) != 0;
    ActOptionsB &= ~(1u << 17);
    const int n = Count(b);
    const int32_t p0 = P(0, b);
    // The first parameter and the count together choose the form. Form 20 carries its overlay in
    // parameters 5 and 6, ahead of the frame range in 7 and 8.
    if (p0 == 0 && n == 7) {
        DirectAct(P(1, b), P(2, b), P(3, b), P(4, b), P(5, b), P(6, b), 0, 0);
    } else if (p0 == 20 && n == 9) {
        DirectAct(P(1, b), P(2, b), P(3, b), P(4, b), P(7, b), P(8, b), P(5, b), P(6, b));
    } else if (p0 >= TARGET_SYMBOLIC_MIN && n == 9) {
        ActOnTargets(p0, P(1, b), P(2, b), P(3, b), P(4, b), P(5, b), P(6, b), P(7, b), P(8, b));
    } else {
        GeReportError("PLAYACT指令參數數目錯誤!!");
    }
    // The script moves on after a wrong count as well, otherwise the same command would come up
    // again on the next step.
    NextCommand(1);
    if (sameFrame) GeContinue();
}

void CmdShowActor(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int n = Count(b);
    // Two parameters go straight to PlaceActor. The longer forms need the kind 3 list and do
    // nothing without it, though the script still continues.
    if (n == 2) {
        PlaceActor(P(0, b), P(1, b));
    } else if (GetKindList(3)) {
        const int32_t p0 = P(0, b);
        if (GeObject* o = FindGeObject(3, p0)) {
            // An actor already present gets a new sprite in slot 0, and the old one is freed
            // before its pointer is overwritten.
            FreeDrawObject(o->sprites[0]);
            o->sprites[0] = NewAnimation(DRAW_ACT, p0, kActorQqStart);
            AddFighter(o);
            ShiftForNarrowCanvas(o);
        } else if (GeObject* a = NewGeObject(3)) {
            // Script number 0 becomes id 1000 and numbers 1 to 999 move up by 1003, so 5 becomes
            // 1008. Other values are ids already.
            a->id = p0 == 0 ? 1000 : (p0 >= 1 && p0 <= 999 ? p0 + 1003 : p0);
            a->record = GeLoadRecord(GeHeaderMode((uint32_t)kFighterMode), a->id, nullptr);
            int act = -1, qq = 0;
            // An act of -1 means no sprite. Four parameters give a formation position, five give x
            // and y; with other counts the actor gets neither fighter entry nor sprite here.
            if (n == 4) {
                AddFighter(a);
                // The position is written after AddFighter, so the script's coordinates are the
                // ones that stand.
                a->x = FormationX(P(1, b));
                a->y = FormationY(P(1, b));
                act = P(2, b), qq = P(3, b);
            } else if (n == 5) {
                AddFighter(a);
                a->x = P(1, b);
                a->y = P(2, b);
                act = P(3, b), qq = P(4, b);
            }
            if (act >= 0) a->sprites[0] = NewAnimation(DRAW_ACT, act, qq);
            ShiftForNarrowCanvas(a);
            if (!AddGeObject(a, nullptr)) {
                // The fighter entry is withdrawn before the object is freed, because the id is
                // read from the object.
                RemoveFighter(a->id);
                FreeGeObject(a);
            }
        }
    }
    ContinueCommand();
}

void CmdRemoveActor(GeParamBlock* b)
{
    CopyCommandParams(b);
    RemoveActor(P(0, b));
    Advance();
}

void CmdViewSize(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetViewSizeCentred(P(0, b), P(1, b));
    Advance();
}

void CmdTargetFlag(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetTargetFlag(P(0, b), P(1, b), P(2, b));
    ContinueCommand();
}

void CmdFormationSlot(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetFormationSlot(P(0, b), P(1, b), P(2, b));
    Advance();
}

void CmdActOption(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int word = P(0, b), bit = P(1, b), set = P(2, b);
    // The option words have 32 bits: other bit numbers change nothing.
    if ((word == 0 || word == 1) && bit >= 0 && bit < 32) {
        uint32_t& w = word == 0 ? ActOptionsA : ActOptionsB;
        if (set) w |= 1u << bit;
        else w &= ~(1u << bit);
        // The tint is stored whether the bit is being set or cleared. Each channel keeps its low 8
        // bits, so 256 becomes 0.
        if (word == 1 && bit == 16) {
            ActTint[0] = (uint8_t)P(3, b);
            ActTint[1] = (uint8_t)P(4, b);
            ActTint[2] = (uint8_t)P(5, b);
        }
    }
    ContinueCommand();
}

void CmdActOverlay(GeParamBlock* b)
{
    CopyCommandParams(b);
    // Two neighbouring scratch words hold the overlay's parameters; nothing is drawn here.
    CommandScratch[kScratchActOverlay] = P(0, b);
    CommandScratch[kScratchActOverlay + 1] = P(1, b);
    ContinueCommand();
}

void CmdActScale(GeParamBlock* b)
{
    CopyCommandParams(b);
    ActScale = P(0, b);
    ContinueCommand();
}

void CmdMoveTargets(GeParamBlock* b)
{
    CopyCommandParams(b);
    MoveTargets(P(0, b), P(1, b), P(2, b));
    Advance();
}

void CmdTargetEffect(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetTargetEffect(P(0, b), P(1, b), P(2, b), P(3, b), P(4, b), P(5, b));
    Advance();
}

void CmdCreateSprite(GeParamBlock* b)
{
    CopyCommandParams(b);
    CreateSpriteObject(P(0, b), P(1, b), P(2, b), P(3, b), P(4, b), P(5, b));
    Advance();
}

void CmdDeleteSprite(GeParamBlock* b)
{
    CopyCommandParams(b);
    DeleteSpriteObject(P(0, b), P(1, b));
    Advance();
}

// Being down takes precedence: a fighter with both flags does not count as defending.
bool Defending(GeObject* t) { return !ObjFlag(t, FS_DOWN) && ObjFlag(t, FS_DEFENDING); }

void PoseFromStatus(GeObject* t)
{
    ClearObjFlag(t, OBJ_NO_SHADOW);
    UpdateFighterPose(t);
}

// The twin is the kind 2 object with the same id. A qq that maps to -1 removes it, other codes
// create it from the actor's present act, code and position, so the actor's sprite has to be
// changed before this call.
void TwinFollows(GeObject* t, int qq)
{
    if (t->kind != 3) return;
    if (MapQqCode(qq) == -1) {
        SetObjFlag(t, OBJ_NO_SHADOW);
        RemoveGeObject(2, t->id);
    } else {
        ClearObjFlag(t, OBJ_NO_SHADOW);
        CreateSpriteObject(2, t->id, GetActorActId(t->id), ActorQqCode(t->id), t->x, t->y);
    }
}

void CmdSlotAct(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int kind = P(0, b), slot = P(2, b), act = P(3, b), qq = P(4, b);
    const int32_t id = P(1, b);
    // Act -1 changes every resolved target, up to 64, and lets each keep its own act number while
    // taking the new qq.
    if (act == -1) {
        int32_t r = id;
        TargetList* list = ResolveTargets(&r, 1);
        // An empty target list leaves early, without the fast-forward at the end.
        if (!list || list->Count() == 0) {
            if (list) FreeTargetList(list);
            Advance();
            return;
        }
        // Ids first: re-making twins changes the kind lists.
        int32_t ids[64];
        int n = 0;
        for (uint32_t i = 0; i < list->Count() && n < 64; ++i)
            if (GeObject* t = TargetAt(list, i)) ids[n++] = t->id;
        FreeTargetList(list);
        for (int i = 0; i < n; ++i) {
            // Looked up again by id, since work on earlier targets may have removed this object.
            GeObject* t = FindGeObject(3, ids[i]);
            if (!t) continue;
            const int own = GetActorActId(t->id);
            // A hero who is defending, or who is given '$' in kind 3, takes the pose of its status
            // instead. The code ':' overrides both cases.
            if (IdClass(t->id) == ID_HERO && qq != ':' && (Defending(t) || (kind == 3 && qq == '$'))) {
                PoseFromStatus(t);
                continue;
            }
            SetObjectSprite(kind, t->id, slot, NewAnimation(DRAW_ACT, own, qq));
            if ((t = FindGeObject(3, ids[i]))) TwinFollows(t, qq);
        }
    } else if (kind == 3) {
        if (GeObject* t = FindTargetObject(id)) {
            const bool down = ObjFlag(t, FS_DOWN), defending = ObjFlag(t, FS_DEFENDING);
            // Non-heroes take the act as given. A hero takes it only when down or not defending,
            // and with a code other than '$' and ':'; here ':' leads to the status pose, unlike
            // the branch above.
            if (IdClass(t->id) != ID_HERO || ((down || !defending) && qq != '$' && qq != ':')) {
                const int32_t tid = t->id;
                SetObjectSprite(3, tid, slot, NewAnimation(DRAW_ACT, act, qq));
                if ((t = FindGeObject(3, tid))) TwinFollows(t, qq);
            } else {
                PoseFromStatus(t);
            }
        }
    } else {
        SetObjectSprite(kind, id, slot, NewAnimation(DRAW_ACT, act, qq));
    }
    // The optional sixth parameter is applied after the new sprite is in place, using the id as
    // the script gave it.
    if (Count(b) == 6) FastForwardSprite(kind, id, slot, P(5, b));
    ContinueCommand();
}

void CmdFreeSlot(GeParamBlock* b)
{
    CopyCommandParams(b);
    FreeSpriteSlot(P(1, b), P(2, b));
    Advance();
}

void CmdObjectScale(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetObjectScale(P(0, b), P(1, b), P(2, b));
    Advance();
}

void CmdScriptWord(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetScriptWord(P(0, b), P(1, b), P(2, b), P(3, b));
    Advance();
}

void CmdActSequence(GeParamBlock* b)
{
    CopyCommandParams(b);
    // The capture comes before the sequence is started, so slot 0 holds the frame as it stood at
    // this command.
    if (P(0, b) == -1) CaptureScreen(0);
    StartActSequence(P(0, b), P(1, b), P(2, b), P(3, b), P(4, b), P(5, b), P(6, b));
    Advance();
}

void CmdWaitSequences(GeParamBlock*)
{
    // Returning with the position unmoved makes StepScript end its step, and the same command asks
    // again on the next one.
    if (ActSequencesRunning()) return;
    ContinueCommand();
}

void CmdPlaceAtSlot(GeParamBlock* b)
{
    CopyCommandParams(b);
    PlaceAtSlot(P(0, b), P(1, b), P(2, b), P(3, b), P(4, b));
    ContinueCommand();
}

void CmdSceneTint(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetSceneTint(P(0, b), P(1, b), P(2, b));
    Advance();
}

}   // namespace

void RegisterActorCommands()
{
    struct Entry {
        uint32_t code;
        GeHandler handler;
    };
    static const Entry kActors[] = {
        {0x2003, CmdSceneSprite},  {0x2004, CmdPlayAct},      {0x2005, CmdShowActor},     {0x2006, CmdRemoveActor},
        {0x200A, CmdViewSize},     {0x2011, CmdTargetFlag},   {0x2014, CmdFormationSlot}, {0x2020, CmdActOption},
        {0x2021, CmdActOverlay},   {0x2023, CmdActScale},     {0x2024, CmdMoveTargets},   {0x2025, CmdTargetEffect},
        {0x203A, CmdCreateSprite}, {0x203B, CmdDeleteSprite}, {0x203E, CmdSlotAct},       {0x203F, CmdFreeSlot},
        {0x2043, CmdObjectScale},  {0x2048, CmdScriptWord},   {0x2049, CmdActSequence},   {0x204A, CmdWaitSequences},
        {0x204B, CmdPlaceAtSlot},  {0x2050, CmdSceneTint},
    };
    // RegisterCommand matches on the low 16 bits, so 0x7F002004 finds the keyword 0x2004. Commands
    // missing from the keyword list are left out.
    for (const Entry& e : kActors) RegisterCommand(0x7F000000u | e.code, e.handler);
}
