// The game-side bridge of the GE layer: the map engine's dialogue boxes,
// region effects, role heads, story flags, talk state, music and effects as
// the GE scripts, the fights and the menus use them.
#pragma once
#include <cstddef>
#include <cstdint>

class Surface;

// ---- Dialogue ------------------------------------------------------------------

constexpr int kMessageBuffers = 10;
constexpr int kMessageBufferBytes = 256;
// Texts written by the fight, menu and GE command code; a dialogue whose text
// is the one digit n shows buffer n.
extern char MessageBuffers[kMessageBuffers][kMessageBufferBytes];
// Set by the fighter turns: the next box stands at the current actor.
extern int FollowActorFlag;
// The dialogue state of the role-less GE speaker (-3): 0 none, 2 open, 1 waiting.
extern uint16_t GeSpeakerState;
// The current actor of the fight (a GE object id).
extern int32_t FightSrcID;
// The screen point of a GE actor object (its position plus its draw offset); 0
// when it has no object.
int ActorScreenPoint(int32_t id, int* x, int* y);

// Opens a box of kind 1-6, 89 or 90 at (x, y) from a description of descBytes
// bytes (the speaker word is written back); 1 when done, 0 for another kind.
int OpenDialogue(int kind, int x, int y, uint8_t* desc, size_t descBytes);
void ClearDialogueBit31();
void ClearDialogueBit30();
void ClearDialogueBit29();
void ClearDialogueBit26();
void ClearDialogueBit27();
void SetDialogueAutoClose(int n);
void CentreNextBox();
void ResetDialogueOptions();
// 1 when the speaker's boxes let the script go on (then the dialogue state is reset).
int WaitSpeaker(int type, int speaker);
// Closes every box, the speaker's first (10001 closes all).
void CloseSpeakerBoxes(int speaker);
void CountDialogueAdvance();
void RedrawDialogue();

// ---- Region effects and role heads -----------------------------------------------

void AddRegionEffect(int id, int value, int type, int x, int y, int width, int height);
void SetRegionEffectState(int id, int type);
int RegionEffectsDone();
void AddRoleHead(int act, int qq, int x, int yFlag);
void ReleaseRoleHead(int act, int qq);

// ---- Story flags and talk state ------------------------------------------------------

void GePutStoryFlag(int n, int value);
int GeCheckStoryFlag(int n);
int RoleOnMap(int guid, int flag);
void RequestStoryScript(int talk);
// 1 when no story-script talk runs (or story flag 16 is set).
int TalkIdle();
// 1 when no dialogue box is open.
int NoDialogueBox();
void SaveTalkContext(int slot);
// 1 while slot n holds a parked talk.
int TalkContextSaved(int slot);

// ---- Sound and music ------------------------------------------------------------------

// Event music: on flag and the two track numbers of the role database's names.
struct EventMusicRecord {
    int on;
    int first, second;
};
extern EventMusicRecord EventMusic;
// The music request pair shared with the talk system.
extern int MusicRequestWord;
extern int MusicFade;
// The GE menu's volume settings (0..127): each points at its own word until bound.
extern int* GeMusicVolume;
extern int* GeEffectVolume;

void GePlaySound(int n);
int GeSoundsIdle();
void SetMusicVolume(int volume);
void SetEffectVolume(int volume);
int PlayMusicTracks(const char* name0, const char* name1, int loop, int mode);
void SilenceMusicMode(int mode);
void GePlayEffect(int n, int level);
void GeStopEffect(int n);
int GeIsEffectDone(int n);

// The three fonts' target size follows the surface (the canvas swap calls it).
void ResizeFontsToSurface(Surface* surface);
