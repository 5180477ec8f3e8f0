// The GE script interpreter: the script cache, the command table and the step.
#include "ge/GeScript.h"

#include <cstring>

#include "ge/GeBridge.h"
#include "ge/ge.h"

// Runs event scripts one command at a time. LoadScript keeps records in a cache ordered by recent
// use, SelectScript and SwitchBack make one of them current in ScriptState, and StepScript looks
// up the command under the list cursor in CommandTable and calls its handler. The cursor of a
// script's command list is its position, so a cached script left halfway resumes there unless it
// is selected afresh. RunScript nests this loop inside a handler and then goes back to the caller.
// Keywords must be indexed before handlers are registered, and handlers registered before the
// first step.
int32_t NowTalkID = -1;
int32_t PrevTalkID = -1;
int32_t WinFightScriptID = -1;
RecordList* CommandTable = nullptr;
ScriptStateRec ScriptState{{}, nullptr, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1};

namespace {

// Yields 0 for a missing or short node as well as for a stored zero, so callers cannot tell the
// two apart.
uint32_t NodeWord(const RecordNode* node, uint32_t offset)
{
    if (!node || !node->record || node->size < offset + 4) return 0;
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(node->record) + offset, 4);
    return v;
}

GeRecord* ScriptOf(RecordNode* node) { return node ? static_cast<GeRecord*>(node->aux) : nullptr; }

void ForgetCurrent()
{
    ScriptState.scriptNode = nullptr;
    ScriptState.commands = nullptr;
    ScriptState.command = nullptr;
    ScriptState.handler = nullptr;
    ScriptState.handlerNode = nullptr;
}

// The node must already be detached from the cache. ScriptState is cleared first when it points at
// this node, since its command pointers lead into the record deleted next.
void FreeCacheNode(RecordNode* node)
{
    if (!node) return;
    if (node == ScriptState.scriptNode) ForgetCurrent();
    GeDeleteRecord(ScriptOf(node));
    RecordList::FreeNode(node, false);
}

// The script cache is full: the least recently used script goes, but never
// the current script, the one a return would go back to, or the caller of a
// RunScript in progress.
void TrimCache()
{
    RecordList* c = ScriptState.cache;
    while (c->Count() > (uint32_t)GE_SCRIPT_CACHE_SIZE) {
        uint32_t victim = RECORD_LAST;
        // LoadScript puts used scripts at the front, so the scan from the back meets the oldest
        // first. A node just loaded sits at index 0 and is the last candidate.
        for (uint32_t i = c->Count(); i-- > 0;) {
            RecordNode* n = c->At(i);
            int32_t id = (int32_t)NodeWord(n, 0);
            if (n != ScriptState.scriptNode && id != PrevTalkID && id != NowTalkID && id != ScriptState.savedId) {
                victim = i;
                break;
            }
        }
        // When every node is protected the cache stays over its size rather than losing a script
        // in use.
        if (victim == RECORD_LAST) return;
        FreeCacheNode(c->DetachAt(victim));
    }
}

RecordNode* CurrentPositionNode()
{
    GeRecord* list = ScriptState.commands;
    return list ? list->At(list->Cursor()) : nullptr;
}

}   // namespace

void InitInterpreter()
{
    if (!CommandTable) CommandTable = new RecordList;
    GeFreeCache();
    GeInit();
    GeCloseFiles();
}

void RegisterCommand(uint32_t keyword, GeHandler handler)
{
    if (!CommandTable) CommandTable = new RecordList;
    if (!handler) return;
    RecordList* words = GeKeywordList();
    // The low 16 bits identify a command. The full keyword stored in the table comes from the
    // keyword list, so a registration made before that list exists is dropped without a message.
    RecordNode* known = words ? words->Find(0, keyword & 0xFFFF, 2) : nullptr;
    if (!known) return;   // no data file uses the command
    uint32_t full = GeNodeKeyword(known);
    // Registering a command again replaces its handler instead of adding a second entry.
    if (RecordNode* old = CommandTable->DetachByKey(0, full & 0xFFFF, 2)) RecordList::FreeNode(old, false);
    RecordNode* node = RecordList::NewNode(4);
    if (!node || node->size != 4) {
        RecordList::FreeNode(node, false);
        return;
    }
    std::memcpy(node->record, &full, 4);
    node->aux = reinterpret_cast<void*>(handler);
    CommandTable->Insert(node, RECORD_LAST);
}

RecordNode* LoadScript(int32_t id)
{
    if (!ScriptState.cache) ScriptState.cache = new RecordList;
    RecordList* c = ScriptState.cache;
    if (RecordNode* hit = c->Find(0, (uint32_t)id, 4)) {
        // Find leaves the cursor on the hit, which is how the node is detached for its move to the
        // front. Nothing may move the cursor in between.
        c->Insert(c->DetachAt(c->Cursor()), 0);
        return hit;
    }
    uint32_t length = 0;
    GeRecord* rec = GeLoadRecord(2, id, &length);
    if (!rec) return nullptr;
    RecordNode* head = rec->Find(0, GE_HEAD_SCRIPT, 4);
    if (!head) {
        GeDeleteRecord(rec);
        return nullptr;
    }
    // The cache key is read from the head node of the record, not taken from the id argument.
    uint32_t key[2] = {NodeWord(head, 4), length};
    // The search for the head moved the cursor, and the cursor is the script position, so it goes
    // back to the start.
    rec->At(0);
    RecordNode* node = RecordList::NewNode(8);
    if (!node || node->size != 8) {
        RecordList::FreeNode(node, false);
        GeDeleteRecord(rec);
        return nullptr;
    }
    std::memcpy(node->record, key, 8);
    node->aux = rec;
    c->Insert(node, 0);
    TrimCache();
    return node;
}

int SelectScript(int32_t id)
{
    if (id == GE_NO_SCRIPT) return 0;
    RecordNode* node = LoadScript(id);
    if (!node) return 0;
    // The first script becomes its own predecessor. From -1 and -1, selecting 7 gives now 7 and
    // previous 7, and selecting 9 after that gives now 9 and previous 7.
    if (PrevTalkID == -1) PrevTalkID = id;
    else if (NowTalkID != -1) PrevTalkID = NowTalkID;
    // While the win-fight script is current its id stays in NowTalkID, even though the nodes below
    // switch to the new script.
    if (NowTalkID != WinFightScriptID || NowTalkID == -1) NowTalkID = id;
    ScriptState.scriptNode = node;
    ScriptState.commands = ScriptOf(node);
    ScriptState.command = ScriptState.commands ? ScriptState.commands->At(0) : nullptr;
    return 1;
}

void SwitchBack(int restart)
{
    RecordList* c = ScriptState.cache;
    if (!c || c->Count() < 2) return;
    // Equal ids mean there is nothing to go back to, unless the caller wants the script restarted.
    if (NowTalkID == PrevTalkID && !restart) return;
    RecordNode* target = PrevTalkID != -1 ? c->Find(0, (uint32_t)PrevTalkID, 4) : nullptr;
    // If the previous script is no longer cached, index 1 stands in, the second most recently
    // used. The count check above guarantees that it exists.
    uint32_t at = target ? c->Cursor() : 1;
    target = c->DetachAt(at);
    if (!target) return;
    c->Insert(target, 0);
    ScriptState.scriptNode = target;
    ScriptState.commands = ScriptOf(target);
    if (restart && ScriptState.commands) ScriptState.commands->At(0);
    // The ids are swapped, not overwritten, so a second call returns to the script just left.
    int32_t t = NowTalkID;
    NowTalkID = PrevTalkID;
    PrevTalkID = t;
    ScriptState.command = CurrentPositionNode();
}

RecordNode* NextCommand(int n)
{
    GeRecord* list = ScriptState.commands;
    if (!ScriptState.scriptNode || !list || list->Count() == 0) return nullptr;
    int64_t target = (int64_t)list->Cursor() + n;
    // A target outside the list at either end becomes the last command. With 10 commands and the
    // cursor at 2, a move of -3 gives -1 and lands on 9.
    if (target < 0 || target >= (int64_t)list->Count()) target = (int64_t)list->Count() - 1;
    ScriptState.command = list->At((uint32_t)target);
    return ScriptState.command;
}

int ScriptFinished(int alsoTalk)
{
    ScriptState.command = CurrentPositionNode();
    bool finished = !ScriptState.command || GeNodeKeyword(ScriptState.command) == GE_END;
    if (!finished) return 0;
    if (alsoTalk == 1 && !(TalkIdle() && NoDialogueBox())) return 0;
    return 1;
}

uint32_t StepScript()
{
    if (!CommandTable) {
        GeReportError("ge error:未初始指令串列");
        return 0;
    }
    int commands = 0;
    while (ScriptState.scriptNode && ScriptState.commands) {
        GeRecord* list = ScriptState.commands;
        // The yield bit is set afresh before each command, so a handler's GeContinue covers one
        // command. Game flag 5 clears it for all of them.
        if (GameFlags.Test(5)) ClearBit(ScriptState.runFlags, 0);
        else SetBit(ScriptState.runFlags, 0);
        RecordNode* cmd = list->At(list->Cursor());
        ScriptState.command = cmd;
        if (!cmd) {
            GeReportError("ge error:無此指令資料項");
            break;
        }
        uint32_t keyword = GeNodeKeyword(cmd);
        ScriptState.handlerNode = CommandTable->Find(0, keyword & 0xFFFF, 2);
        if (!ScriptState.handlerNode) {
            if (!GeIsKeyword(keyword)) {
                GeReportError("ge error:無此指令");
                break;
            }
            // A keyword that is known but has no handler is stepped over without yielding. An
            // unknown one stops the step with the position unchanged.
            NextCommand(1);
            ClearBit(ScriptState.runFlags, 0);
        } else if (!ScriptState.handlerNode->aux) {
            GeReportError("ge error:無此指令函式");
            break;
        } else {
            ScriptState.handler = reinterpret_cast<GeHandler>(ScriptState.handlerNode->aux);
            GeUnpackParams(cmd, &ScriptState.params);
            ScriptState.handler(&ScriptState.params);
            GeSoundTick();
        }
        if (TestBit(ScriptState.runFlags, 0)) break;
        // Without a yield the step still ends after the end command, after a
        // command that left the position where it was, and after a bounded
        // number of commands.
        if (keyword == GE_END) break;
        // The list is compared too, because a handler may have switched scripts, and then an
        // unmoved position is no wait.
        if (ScriptState.commands == list && ScriptState.scriptNode && CurrentPositionNode() == cmd) break;
        if (++commands >= GE_STEP_COMMAND_CAP) break;
    }
    // Read again because the handler may have moved, switched or dropped the script. With no
    // command left the caller sees GE_END.
    RecordNode* now = CurrentPositionNode();
    ScriptState.command = now;
    return now ? GeNodeKeyword(now) : GE_END;
}

int RunScript(int32_t id)
{
    static int depth = 0;
    if (depth >= GE_RUN_DEPTH_CAP) {
        GeReportError("ge error:RunScript nested too deep");
        return 0;
    }
    // The guard's destructor lowers the depth on whichever return is taken.
    struct Nest {
        Nest() { ++depth; }
        ~Nest() { --depth; }
    } nest;
    // This must be asked before SelectScript, which replaces the script it looks at.
    bool callerRunning = ScriptFinished(0) == 0;
    int32_t saved = NowTalkID;
    int32_t outerSaved = ScriptState.savedId;
    // TrimCache spares this id, so loads made by the nested script do not evict the caller. The
    // outer value is put back at the end for enclosing runs.
    ScriptState.savedId = saved;
    int selected = SelectScript(id);
    bool ended = false;
    if (selected) {
        for (int steps = 0; steps < GE_RUN_STEP_CAP; ++steps) {
            if (StepScript() == GE_END) {
                ended = true;
                break;
            }
        }
    }
    // The nested script is parked on its last command, also when it ran out of steps.
    if (NowTalkID != -1 && NowTalkID != saved && ScriptState.commands) ScriptState.commands->At(RECORD_LAST);
    // SwitchBack goes to PrevTalkID, which selections inside the nested run may have changed, so
    // the caller's id is put back first.
    if (saved != -1) PrevTalkID = saved;
    if (selected && callerRunning) SwitchBack(0);
    ScriptState.savedId = outerSaved;
    return (selected && ended) ? 1 : 0;
}

void LeaveScripts()
{
    if (ScriptState.scriptNode && ScriptState.commands) ScriptState.command = ScriptState.commands->At(RECORD_LAST);
    GeCloseFiles();
}

void ReleaseInterpreter(int full)
{
    GeFreeCache();
    GeCloseFiles();
    if (full) GeReleaseIndex();
    if (CommandTable) {
        // The aux pointers are functions, not allocated blocks, so the list is emptied without
        // freeing them before it is deleted.
        CommandTable->ClearKeepAux();
        delete CommandTable;
        CommandTable = nullptr;
    }
    ForgetCurrent();
}

// Nodes are detached one by one before they are freed, so the list is empty when deleted.
// NowTalkID and PrevTalkID keep their values.
void FreeScriptCache()
{
    RecordList* c = ScriptState.cache;
    if (!c) return;
    while (RecordNode* n = c->DetachAt(0)) FreeCacheNode(n);
    delete c;
    ScriptState.cache = nullptr;
    ForgetCurrent();
}
