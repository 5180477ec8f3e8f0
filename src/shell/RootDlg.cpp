// The start-up message and the release: the launcher, settings and folders,
// the fixed initialisation order, the map-cache check, the run marker, the
// hero names and the fixed release order.
#include "shell/RootDlg.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "audio/audio.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/Water.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/qhv.h"
#include "map/Ani.h"
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/Swimming.h"
#include "map/map.h"
#include "menu/menu.h"
#include "platform/fs.h"
#include "platform/launcher.h"
#include "platform/resources.h"
#include "shell/DDraw.h"
#include "shell/DInput.h"
#include "shell/File.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/Dialog.h"
#include "talk/talk.h"

// Tells StartOrLoadGame which way to go: 1 stays with the new game that InitGame sets up, 0 loads
// a scene over it.
int NewGameFlag = 1;
char WebAddress[WEB_ADDRESS_CAPACITY] = "https://example.org/veyrath/";
uint8_t HeroNameTable[HERO_NAME_TABLE_BYTES];
uint8_t HeroNameTable2[HERO_NAME_TABLE_BYTES];

namespace {

constexpr int FLAG_SAVE_EXISTS = 18;
constexpr int FLAG_GROUND_STYLE = 72;
constexpr int kCacheSlots = 24;
// The index holds one such record for each slot, 24 * 16 = 384 bytes.
constexpr int kCacheRecordBytes = 16;
// Must stay equal to ENV_MASKS in Registry.cpp, where the three display masks stand in the
// settings record.
constexpr int kMaskOffset = 30;
// InitGame skips this many bytes at the head of the role file and keeps what follows in memory.
constexpr int32_t kRoleBlockStart = 512;
constexpr UINT kSoundFlags = SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | SND_NOWAIT;

StartupTrace Trace = nullptr;
void* TraceUser = nullptr;
DiskFreeSource DiskSource = nullptr;

void Step(const char* name)
{
    if (Trace) Trace(name, TraceUser);
}

// Spelled in lower case, yet the same file as EnvPath gives, because names are found ignoring
// case. Like the two paths below it relies on InstallRoot ending with its separator.
void EnvFilePath(char* out, size_t size) { snprintf(out, size, "%senv.dat", InstallRoot); }

void SlotPath(char* out, size_t size, int slot) { snprintf(out, size, "%sdata\\%d.cm", InstallRoot, slot); }

void IndexPath(char* out, size_t size) { snprintf(out, size, "%sdata\\mcache.dat", InstallRoot); }

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// Every slot file cut to nothing and the index rewritten with free entries.
void ResetMapCache()
{
    char path[PATH_CAPACITY + 32];
    for (int slot = 0; slot < kCacheSlots; ++slot) {
        SlotPath(path, sizeof path, slot);
        cFile f;
        // OPEN_EXISTING passes over slots that have no file, so a reset never creates one.
        if (!f.Open(path, OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE)) continue;
        if (f.Seek(FILE_BEGIN, 0) == 0) f.SetEnd();
        f.Close();
    }
    IndexPath(path, sizeof path);
    cFile f;
    if (!f.Open(path, OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE)) return;
    if (f.Seek(FILE_BEGIN, 0) == 0 && f.SetEnd()) {
        // A free entry is 0xFFFFFFFF in its first four bytes, its own slot number in the last four
        // and zeros between.
        uint8_t records[kCacheSlots * kCacheRecordBytes] = {};
        for (int i = 0; i < kCacheSlots; ++i) {
            uint8_t* r = records + i * kCacheRecordBytes;
            PutLe32(r, 0xFFFFFFFFu);
            PutLe32(r + 12, (uint32_t)i);
        }
        f.WriteExact(records, sizeof records);
    }
    f.Close();
}

// Turns each 0x00BBGGRR entry into a 16-bit pixel, five bits a colour, and stores it in both
// halves of the word. Pure red, 0x000000FF, becomes 0x7C00 before ConvertPixels. The table is
// changed in place, so it must go through here once only: a second pass would take the pixel pairs
// for colours.
void ConvertTextColors(uint32_t* table)
{
    for (int i = 0; i < 16; ++i) {
        uint32_t v = table[i];
        uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
        uint16_t p = (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        ConvertPixels(&p, 1);
        table[i] = (uint32_t)p | ((uint32_t)p << 16);
    }
}

void CreateFonts()
{
    CreateTextFonts(&FontLarge, 640, 480, 20, "細明體");
    CreateTextFonts(&FontMedium, 640, 480, 16, "細明體");
    CreateTextFonts(&FontSmall, 640, 480, 12, "細明體");
    FontLarge.SetAdvance(22);
    FontMedium.SetAdvance(18);
    FontSmall.SetAdvance(16);
}

// A fatal start-up failure after the devices began to open ends through the
// release order: the quit bit makes WM_DESTROY run ReleaseGame.
void FatalStop(HWND window)
{
    // The bit has to be set first, because SendMessage runs the window's handler before it
    // returns.
    MainFlags |= MAINFLAG_QUIT;
    SendMessage(window, WM_DESTROY, 0, 0);
}

// A hero's row is 32 bytes, split by HeroNames into fields at 0, 6 and 12 of 6, 6 and 20 bytes.
// The middle field of hero 2 thus starts at byte 70.
void PutName(uint8_t* table, int hero, int offset, int capacity, const char* text)
{
    snprintf((char*)table + hero * 32 + offset, (size_t)capacity, "%s", text);
}

void LoadWebAddress()
{
    // An unset or empty variable leaves the built-in address in place.
    const char* v = getenv("ROVGAME_WEBADDRESS");
    if (v && *v) snprintf(WebAddress, sizeof WebAddress, "%s", v);
}

}   // namespace

void SetStartupTrace(StartupTrace trace, void* user)
{
    Trace = trace;
    TraceUser = user;
}

// A null source sends CheckDiskSpace back to DiskFreeMB.
void SetDiskFreeSource(DiskFreeSource source) { DiskSource = source; }

// ---- Start-up message ----------------------------------------------------------------

void StartupMessage()
{
    Step("NewWaterRipple");
    RippleHead = new WaterRipple(1, 1, 0, 0, 1, 1);
    ApplyClassResources(MainWindow);
    Step("PlayJingle");
    PlaySound(RES_WAVE_JINGLE, AppInstance, kSoundFlags);
    Step("SetDefaultKeys");
    // Comes before the settings are read: ReadEnv replaces the bindings only once it has opened
    // the file, so without a file these defaults remain.
    SetDefaultKeys();
    LoadStartupSettings();
    Step("AnySaveExists");
    ClearFlag(FLAG_SAVE_EXISTS);
    if (AnySaveExists()) SetFlag(FLAG_SAVE_EXISTS);
    Step("Launcher");
    // The dialog is modal: control stays here until LauncherDlgProc calls EndDialog, whose second
    // argument is the result.
    intptr_t result = DialogBoxParam(AppInstance, RES_DIALOG_LAUNCHER, MainWindow, LauncherDlgProc, 0);
    // The game's own sound takes the device next.
    StopResourceSounds();
    switch (result) {
    case LAUNCH_RESULT_LOAD:
        ShowWindow(MainWindow, SW_SHOWNORMAL);
        UpdateWindow(MainWindow);
        // Cleared before the call, so that StartOrLoadGame goes on to switch the scene; the start
        // branch clears it only afterwards.
        NewGameFlag = 0;
        // A failed start has already sent WM_DESTROY, so there is nothing left to undo here.
        if (!StartOrLoadGame()) return;
        Step("DrawMainMenu");
        MainMenuPage = 8;
        MainMenuVars[39] = 0;
        DrawMainMenu();
        break;
    case LAUNCH_RESULT_START:
        ShowWindow(MainWindow, SW_SHOWNORMAL);
        UpdateWindow(MainWindow);
        if (!StartOrLoadGame()) return;
        NewGameFlag = 0;
        break;
    case LAUNCH_RESULT_EXIT:
        Step("ExitGame");
        // MAINFLAG_QUIT is not set on this path: no game device has been opened yet, so
        // ReleaseGame has nothing to take down.
        SendMessage(MainWindow, WM_DESTROY, 0, 0);
        break;
    default: break;
    }
}

// Answers 1 for messages it has dealt with and 0 for the rest. Load, start and exit end the dialog
// with a result for StartupMessage; the web page and the Readme leave it open.
LRESULT LauncherDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
        return 1;
    case WM_CLOSE: EndDialog(dialog, LAUNCH_RESULT_EXIT); return 1;
    case WM_COMMAND: {
        // The low word of wp is the control's id; the high word, a notification code, is dropped.
        int id = (int)(wp & 0xFFFF);
        // Other controls are turned away before the click sound is played.
        if (id != LAUNCHER_LOAD && id != LAUNCHER_START && id != LAUNCHER_EXIT && id != LAUNCHER_WEB &&
            id != LAUNCHER_README)
            return 0;
        PlaySound(RES_WAVE_CLICK, AppInstance, kSoundFlags);
        switch (id) {
        case LAUNCHER_LOAD: EndDialog(dialog, LAUNCH_RESULT_LOAD); break;
        case LAUNCHER_START: EndDialog(dialog, LAUNCH_RESULT_START); break;
        case LAUNCHER_EXIT: EndDialog(dialog, LAUNCH_RESULT_EXIT); break;
        case LAUNCHER_WEB: OpenWebPage(WebAddress); break;
        case LAUNCHER_README: {
            constexpr int kBuffer = 1024;
            char* buffer = (char*)MEM_ALLOC_ZERO(kBuffer);
            if (buffer) {
                // InstallRoot may fill the buffer: the name is then cut, never overrun.
                size_t n = strnlen(InstallRoot, kBuffer - 11);
                // At most 1,013 bytes of folder are kept, which leaves 11 for the ten characters
                // of the name and its closing zero.
                memcpy(buffer, InstallRoot, n);
                memcpy(buffer + n, "Readme.txt", 11);
                ShowReadme(buffer);
                MEM_FREE(buffer);
            }
            break;
        }
        }
        return 1;
    }
    default: return 0;
    }
}

// ---- Web page and Readme ---------------------------------------------------------------

const char* BrowserCommand() { return "xdg-open"; }

// Drops the last word of a command but keeps the blank before it: "app -u %1" becomes "app -u ", 7
// characters. A command without a blank, such as "xdg-open", stays whole. The result is cut to
// outSize - 1 characters and its length returned; a null command gives an empty string.
size_t CutBrowserCommand(const char* command, char* out, size_t outSize)
{
    if (!out || outSize == 0) return 0;
    out[0] = 0;
    if (!command) return 0;
    const char* blank = strrchr(command, ' ');
    size_t keep = blank ? (size_t)(blank - command) + 1 : strlen(command);
    if (keep >= outSize) keep = outSize - 1;
    memcpy(out, command, keep);
    out[keep] = 0;
    return keep;
}

size_t BrowserCommandLine(const char* command, const char* address, char* out, size_t outSize)
{
    if (!out || outSize == 0) return 0;
    // The system hands at most 128 bytes of command.
    char value[128];
    snprintf(value, sizeof value, "%s", command ? command : "");
    char cut[128];
    CutBrowserCommand(value, cut, sizeof cut);
    int n = snprintf(out, outSize, "%s %s", cut, address ? address : "");
    if (n < 0) return 0;
    // snprintf reports the length it wanted, so a cut line is reported as the outSize - 1
    // characters really stored.
    return (size_t)n < outSize ? (size_t)n : outSize - 1;
}

int OpenWebPage(const char* address)
{
    char line[1024];
    BrowserCommandLine(BrowserCommand(), address, line, sizeof line);
    // The command's words, then the address as one argument of its own: no
    // shell ever reads the line.
    char cut[128];
    char value[128];
    snprintf(value, sizeof value, "%s", BrowserCommand());
    CutBrowserCommand(value, cut, sizeof cut);
    const char* argv[16];
    int argc = 0;
    // strtok splits the text in place and argv points into it, so cut must live until the process
    // is started. At most 14 words are taken, which leaves the last two of the 16 places for the
    // address and the closing null.
    for (char* word = strtok(cut, " "); word && argc < 14; word = strtok(nullptr, " ")) argv[argc++] = word;
    if (argc == 0) return 0;
    argv[argc++] = address ? address : "";
    argv[argc] = nullptr;
    plat::SpawnDetached(argv);
    return 0;
}

int ShowReadme(const char* path)
{
    if (!path) return 0;
    // Kept in a local string so that the pointer handed to OpenTextFile stays valid during the
    // call.
    std::string resolved = plat::ResolvePath(path);
    plat::OpenTextFile(resolved.c_str());
    return 0;
}

// ---- Settings and folders ------------------------------------------------------------------

void LoadStartupSettings()
{
    Step("Defaults");
    // These values stand when no settings file can be opened, since ReadEnv then returns without
    // touching its outputs.
    InstallKind = 2;
    EffectVolume = 6;
    MusicVolume = 6;
    MapCacheMB = 60;
    TextDelayBase = 0;
    SpareSetting = 11;
    LoadWebAddress();
    Step("ReadEnv");
    uint32_t number = 0;
    int flag72 = 0;   // no file: the ground style's switch stays off
    // InstallRoot is both input and output: ReadEnv first builds the file's path from it, then
    // overwrites it with the folder named in the record. The number is read but not used further.
    ReadEnv(&InstallKind, InstallRoot, ContentPath, &EffectVolume, &MusicVolume, &MapCacheMB, &number, &flag72,
            &TextDelayBase, &SpareSetting);
    // Still no folder, so the current one is taken and given the separator that the path builders
    // count on. The cut at 1,022 characters leaves room for the separator and the zero.
    if (!InstallRoot[0]) {
        char cwd[PATH_CAPACITY];
        if (getcwd(cwd, sizeof cwd - 1)) {
            size_t n = strnlen(cwd, sizeof cwd);
            if (n > PATH_CAPACITY - 2) n = PATH_CAPACITY - 2;
            memcpy(InstallRoot, cwd, n);
            InstallRoot[n] = '\\';
            InstallRoot[n + 1] = 0;
        }
    }
    Step("SizeMemoryPools");
    SizeMemoryPools("");
    Step("CheckMapCache(0)");
    // Has to run after InstallRoot is settled and before InitGame writes the marker for this run,
    // or it would find that one instead of the one the previous run left.
    CheckMapCache(0);
    Step("MakeFolder");
    MakeFolder("Save");
    MakeFolder("Data");
    MakeFolder("Music");
    MakeFolder("ScrnShot");
    MakeFolder("Video");
    Step("OpenSpritePacks");
    SetSpriteFolder(InstallRoot);
    OpenSpritePacks();
    PutFlag(FLAG_GROUND_STYLE, flag72 != 0 ? 1 : 0);
}

// The outcome of MakeDirectory is not looked at and 1 is returned regardless, so a folder that
// can't be made does not stop the start.
int MakeFolder(const char* name)
{
    char path[PATH_CAPACITY + 32];
    snprintf(path, sizeof path, "%s%s", InstallRoot, name ? name : "");
    plat::MakeDirectory(path);
    return 1;
}

// ---- Starting the game ---------------------------------------------------------------------

int StartOrLoadGame()
{
    Step("HeroNames");
    HeroNames();
    // InitGame sets up a new game even when a saved one is to follow, so map music is held back
    // meanwhile. The switch is put back before the result is tested, so that a failure can't leave
    // it set.
    SuppressMapMusic = 1;
    int ok = InitGame(MainWindow);
    SuppressMapMusic = 0;
    if (!ok) return 0;
    MenuAllowed = 1;
    Step("InitEngine");
    InitEngine();
    // Loading works on top of the new game that InitGame has just prepared: the scene switch comes
    // last, once the engine is up.
    if (NewGameFlag == 0) {
        Step("LoadScene");
        ClearTalkContext(0);
        GeActive = 1;
        SwitchScene(-9);
        UnmapMapImage();
    }
    return 1;
}

// Runs the start-up in a fixed order, from the devices to the data of a new game. When it returns
// 0 the window has already been sent WM_DESTROY, so the caller has only to stop.
int InitGame(HWND window)
{
    Step("InitGame");
    MainWindow = window;
    Minimized = 0;
    ClockStep = 0;
    ShowCursor(0);
    if (!InitDevices()) return 0;
    Step("SetMouse");
    DInput.SetMouseSpeed(2.0);
    DInput.SetMousePos(320, 240);
    Step("MusicVolume");
    // Maps 0..11 onto 0..127. Multiplying first keeps the fraction: 6 gives 762 / 11 = 69, whereas
    // 6 / 11 would be 0.
    MusicManager::SetVolume(MusicVolume * 127 / 11);
    Step("DrawKernelInit");
    if (!DrawKernelInit(BackSurface)) {
        MessageBox(MainWindow, "ROVGAME", "DrawKernel init Failed.", MB_OK);
        FatalStop(window);
        return 0;
    }
    Step("DiskSpace");
    // A shortage only warns; the start goes on. The check needs the display open, because
    // CheckMapCache(1) asks for its pixel masks.
    CheckDiskSpace();
    Step("SetRunFlag(1)");
    // From here until ReleaseGame writes 0, the marker says that a run is under way. If the
    // program ends without that release, the next start empties the map cache.
    SetRunFlag(1);
    Step("FramePixels");
    // Locked just long enough to learn the address of the pixels; ReleaseGame drops the pointer
    // together with the surface.
    FramePixels = LockSurface(BackSurface);
    UnlockSurface(BackSurface, FramePixels);
    Step("DisplayMasks");
    // Must follow CheckDiskSpace, which compares these masks with the display's as they were read
    // from the settings file.
    for (uint16_t& mask : DisplayMasks) ConvertPixels(&mask, 1);
    Step("CreateTextFonts");
    CreateFonts();
    TextColumnWidth = 11;
    Step("SetClipRect");
    RECT clip{0, 0, 640, 480};
    SetClipRect(&clip);
    Step("TextColors");
    ConvertTextColors(TextColors);
    ConvertTextColors(TextEdgeColors);
    FramePixels = LockSurface(BackSurface);
    UnlockSurface(BackSurface, FramePixels);
    Step("SetFrameInterval");
    SetFrameInterval(35);
    Step("OpenDataBases");
    OpenDataBases();
    // Its failure has shown its box and sent WM_DESTROY.
    if (DestroyRequested()) {
        MainFlags |= MAINFLAG_QUIT;
        return 0;
    }
    Step("TalkWindow");
    // The block of an earlier call goes first, so only one is held.
    MEM_FREE(TalkWindow);
    TalkWindow = (uint8_t*)MEM_ALLOC_ZERO(kTalkWindowSize);
    Step("RoleDataBlock");
    FreeRoleDataBlock();
    int32_t size = RoleHandle.Size();
    // A file of 2,512 bytes gives a block of 2,000. A file of 512 bytes or less leaves no block,
    // and so does a failed allocation, seek or read; none of these stops the start.
    if (size > kRoleBlockStart) {
        uint32_t n = (uint32_t)(size - kRoleBlockStart);
        uint8_t* block = (uint8_t*)MEM_ALLOC(n);
        if (block && RoleHandle.Seek(FILE_BEGIN, kRoleBlockStart) == kRoleBlockStart &&
            RoleHandle.ReadExact(block, n)) {
            RoleDataBlock = block;
            RoleDataSize = n;
        } else {
            MEM_FREE(block);
        }
    }
    Step("NewGame");
    CreateNodePool();
    Init();
    ResetMapData();
    ModalUiOpen = 0;
    StartGameData(1);
    // Entering the start map may fail the same way.
    if (DestroyRequested()) {
        MainFlags |= MAINFLAG_QUIT;
        return 0;
    }
    return 1;
}

// Opens sound, input and display in that order. EffectPlayer must be ready before StreamPlayer and
// the clips, since both are given its driver handle, and the clips also need the primary surface.
// A failure sends WM_DESTROY and returns 0.
int InitDevices()
{
    Step("SoundSystem::Startup");
    SoundSystem::Startup(InstallRoot);
    Step("EffectPlayer::Init");
    EffectPlayer::Init(InstallRoot);
    Step("StreamPlayer::Init");
    StreamPlayer::Init(EffectPlayer::DriverHandle());
    Step("DInput.Init");
    // Success is 0 here, the opposite of DDraw.Init below.
    if (DInput.Init(AppInstance, MainWindow) != 0) {
        // Shown as it stands: the text is no format.
        MessageBox(MainWindow, "DirectInput 初始化錯誤%n", "ROVGAME", MB_OK);
        FatalStop(MainWindow);
        return 0;
    }
    Step("DDraw.Init");
    if (!DDraw.Init(MainWindow, SCREEN_FULL, 640, 480, 16)) {
        MainFlags |= MAINFLAG_QUIT;
        MessageBox(MainWindow, "ROVGAME", "DDraw init Failed.", MB_OK);
        SendMessage(MainWindow, WM_DESTROY, 0, 0);
        return 0;
    }
    Step("CreateOffscreenSurface");
    BackSurface = DDraw.CreateOffscreenSurface(640, 480);
    WindowActive = 1;
    Step("cBinkClip::SetupOutput");
    cBinkClip::SetupOutput(DDraw.GetSurface(SURFACE_PRIMARY), 0, EffectPlayer::DriverHandle());
    return 1;
}

// ---- Map cache, disk space and run marker -------------------------------------------------------

uint32_t MapCacheSize()
{
    uint32_t total = 0;
    char path[PATH_CAPACITY + 32];
    for (int slot = 0; slot < kCacheSlots; ++slot) {
        SlotPath(path, sizeof path, slot);
        cFile f;
        if (!f.Open(path, OPEN_EXISTING, GENERIC_READ)) continue;
        int32_t size = f.Size();
        if (size > 0) total += (uint32_t)size;
        f.Close();
    }
    return total;
}

// Empties the map cache when its content can't be relied on and returns the size left. With 0 it
// looks at the run marker, where a nonzero byte means the last run never finished its release;
// with 1 it compares the display's pixel masks with the recorded ones. Without a settings file
// nothing is reset.
uint32_t CheckMapCache(int when)
{
    char path[PATH_CAPACITY + 32];
    EnvFilePath(path, sizeof path);
    bool reset = false;
    cFile f;
    if (f.Open(path, OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE)) {
        int32_t size = f.Size();
        if (when == 0) {
            uint8_t marker = 0;
            // An empty file has no marker to look at.
            if (size > 0 && f.Seek(FILE_END, -1) >= 0 && f.ReadByte(&marker)) {
                if (marker == 0) {
                    f.Close();
                    return MapCacheSize();
                }
                // Reading the marker moved the position to the end of the file, so it is set back;
                // otherwise the zero would be appended as an extra byte.
                if (f.Seek(FILE_END, -1) >= 0) f.WriteByte(0);
                reset = true;
            }
        } else if (when == 1) {
            uint32_t r = 0, g = 0, b = 0;
            GetPixelMasks(&r, &g, &b);
            uint16_t now[3] = {(uint16_t)r, (uint16_t)g, (uint16_t)b};
            if (now[0] != DisplayMasks[0] || now[1] != DisplayMasks[1] || now[2] != DisplayMasks[2]) {
                reset = true;
                // Only a whole record is written to; a shorter file would grow
                // past its run marker.
                if (size >= kMaskOffset + 6 && f.Seek(FILE_BEGIN, kMaskOffset) == kMaskOffset) {
                    // Fills bytes 30 to 35, so that the next start finds the masks its cache was
                    // made for.
                    for (uint16_t v : now) f.WriteWord(v);
                }
            }
        }
        f.Close();
    }
    // Done after the settings file is closed, and before the size is taken, so the caller gets the
    // figure that holds after the reset.
    if (reset) ResetMapCache();
    return MapCacheSize();
}

int CheckDiskSpace()
{
    uint32_t cache = CheckMapCache(1);
    // Rounds up to whole megabytes: 1,048,576 bytes count as 1 and 1,048,577 as 2. The sum is made
    // in 64 bits so a large cache can't wrap it.
    int needed = (int)(((uint64_t)cache + 1048575u) >> 20);
    int free = DiskSource ? DiskSource() : DiskFreeMB();
    // What the cache may still grow by, plus 64. With a limit of 60 and 10 in use this is 114, so
    // 115 free passes and 114 brings the warning.
    int reserve = MapCacheMB - needed + 64;
    if (reserve < free) return 0;
    Sleep(1024);
    MessageBeep(0);
    ErrorBox("!!! 注意 !!!", "遊戲過程中,磁碟空間不足\n請確認至少剩餘 %dM磁碟空間.", reserve);
    return 1;
}

// Overwrites the last byte of the settings file, which is where BuildEnvBytes puts the run marker.
// A missing or empty file is left alone, so the file never grows here.
void SetRunFlag(int value)
{
    char path[PATH_CAPACITY + 32];
    EnvFilePath(path, sizeof path);
    cFile f;
    if (!f.Open(path, OPEN_EXISTING, GENERIC_WRITE)) return;
    if (f.Size() > 0 && f.Seek(FILE_END, -1) >= 0) f.WriteByte((uint8_t)value);
    f.Close();
}

// ---- Hero names ---------------------------------------------------------------------------------

void HeroNames()
{
    // Cleared first, so that the bytes behind each shorter name are zero.
    memset(HeroNameTable, 0, sizeof HeroNameTable);
    memset(HeroNameTable2, 0, sizeof HeroNameTable2);
    static const char* const names[4][3] = {
        {"韓", "青雲", "風之劍客"},
        {"柳", "若水", "月下琴師"},
        {"石", "鐵山", "北嶺刀客"},
        {"蘇", "小蝶", "山中靈狐"},
    };
    for (int hero = 0; hero < 4; ++hero) {
        for (uint8_t* table : {HeroNameTable, HeroNameTable2}) {
            PutName(table, hero, 0, 6, names[hero][0]);
            PutName(table, hero, 6, 6, names[hero][1]);
            PutName(table, hero, 12, 20, names[hero][2]);
        }
    }
    // The second table differs in its first two family names.
    PutName(HeroNameTable2, 0, 0, 6, "林");
    PutName(HeroNameTable2, 1, 0, 6, "沈");
    // Texts name the heroes by these defaults; they show the current names.
    TakeHeroNameKeys();
}

// ---- Release ------------------------------------------------------------------------------------

int ReleaseGame()
{
    // Game objects go first, while surfaces, files and sound are still open; those follow, then
    // the run marker and the sound system. It also runs after a start that failed midway, so some
    // parts may never have been set up.
    Step("ReleaseEngine");
    ReleaseEngine(1);
    Step("FreeGhostSpring");
    FreeGhostSpring();
    Step("ReleaseFonts");
    FontLarge.Release();
    FontMedium.Release();
    FontSmall.Release();
    Step("FreeSlotCards");
    FreeSlotCards();
    Step("EncounterAreas");
    FreeEncounterZones(&EncounterAreas);
    Step("FreeMapLists");
    FreeActOverlays();
    FreeRegionEffects();
    FreeTopObjects();
    FreeRoleHeads();
    FreeChoiceZones();
    FreeDialogList();
    FreeWeatherParticles();
    AniClose();
    FreeSwimming();
    CloseNameEntryForm(0);
    FreeNameTexts();
    ResetMapMarks();
    Step("MapImageList");
    FreeMapBackdrops();
    Step("FreeNodePool");
    FreeNodePool();
    FreeRoleSlots();
    Step("SceneRows");
    FreeSceneRows();
    Step("CloseActPacks");
    CloseActPacks();
    FlushSpriteCache();
    // Playing sounds are stopped here, but the players themselves stay up until the end of the
    // release.
    SoundStopHook();
    StopAllEffects();
    Step("BattleGroups");
    FreeBattleGroups();
    // The palette belongs to whoever pointed the kernel at it; only the
    // pointer is dropped.
    PutPalette = nullptr;
    Step("ReleaseDisplay");
    // Null when the start failed before the surface was made. FramePixels points into its memory
    // and so is dropped with it.
    if (BackSurface) {
        BackSurface->Release();
        BackSurface = nullptr;
        FramePixels = nullptr;
    }
    DDraw.ReleaseSurfaces();
    DDraw.ReleaseDirectDraw();
    DInput.Release();
    Step("RoleHandle");
    // A close that fails is logged and the release carries on, here and for the files below.
    if (!RoleHandle.Close()) DebugLog("ReleaseGame : RoleHandle.Close");
    Step("PathHandle");
    for (int i = 0; i < kPathFileCount; ++i) {
        // View, then mapping, then file: each rests on the next, so they are closed in the reverse
        // of the order in which they are opened.
        if (!PathHandle[i].CloseView(PathView[i])) DebugLog("ReleaseGame : PathHandle.CloseView");
        PathView[i] = nullptr;
        PathViewSize[i] = 0;
        if (!PathHandle[i].CloseMapping()) DebugLog("ReleaseGame : PathHandle.CloseMapping");
        if (!PathHandle[i].Close()) DebugLog("ReleaseGame : PathHandle.Close");
    }
    Step("TalkHandle");
    if (!TalkHandle.Close()) DebugLog("ReleaseGame : TalkHandle.Close");
    TalkFileNumber = 0;
    Step("PixelMapping");
    if (!PixelMapping.CloseView(gMap.Pixel)) DebugLog("ReleaseGame : PixelMapping.CloseView");
    gMap.Pixel = nullptr;
    if (!PixelMapping.CloseMapping()) DebugLog("ReleaseGame : PixelMapping.CloseMappingView");
    if (!PixelMapping.Close()) DebugLog("ReleaseGame : PixelMapping.Close");
    Step("FreeBuffers");
    // Each pointer is cleared after its block is freed, so a later look or a second release does
    // not meet a stale address.
    MEM_FREE(MapPalette);
    MapPalette = nullptr;
    MEM_FREE(gMap.TileLayers);
    gMap.TileLayers = nullptr;
    MEM_FREE(gMap.CellGrid);
    gMap.CellGrid = nullptr;
    FreeRoleDataBlock();
    MEM_FREE(TalkWindow);
    TalkWindow = nullptr;
    Step("MapZones");
    FreeMapZones();
    Step("SetRunFlag(0)");
    // Written this late so that a release which breaks off earlier leaves the marker at 1, and
    // CheckMapCache(0) resets the cache at the next start.
    SetRunFlag(0);
    Step("ShowCursor");
    // Balances the ShowCursor(0) of InitGame; the calls are counted, so each hide needs its own
    // show.
    ShowCursor(1);
    Step("CloseSpritePacks");
    CloseSpritePacks();
    Step("SoundShutdown");
    // The reverse of the order in InitDevices: StreamPlayer works with the driver handle of
    // EffectPlayer and so must go before it.
    StreamPlayer::Shutdown();
    EffectPlayer::Shutdown();
    SoundSystem::Shutdown();
    return 1;
}
