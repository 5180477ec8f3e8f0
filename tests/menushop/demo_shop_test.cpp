// The demo's shopkeeper: his talk hands the frame to the shop, one salve is
// bought with the arrow keys and kept with confirm, the menu is left and the
// talk goes on. Run headless in-process, as the map frame does it.
#include "datakit/demo_menu.h"
#include "datakit/ge.h"
#include "fight/SGItems.h"
#include "ge/GeScript.h"
#include "gebridge/demo_talk.h"
#include "menu/GeItemPages.h"
#include "menu/GeMainMenu.h"
#include "platform/input.h"
#include "shell/DInput.h"
#include "shell/InputActions.h"

namespace {

constexpr int kRight = 0xCD, kConfirm = 0x1C, kCancel = 0x01;

// One engine frame with the key down, one with it up; the last result.
int Press(int dik)
{
    InputFeedKey(dik, true);
    int c = UpdateEngine();
    InputFeedKey(dik, false);
    if (c == 1) c = UpdateEngine();
    return c;
}

}   // namespace

TEST(DemoShop, TheShopkeeperSellsASalve)
{
    if (GeMode != -1) ReleaseEngine(1);
    ResetGe();
    InputResetState();
    ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
    DemoGame game;
    ASSERT_TRUE(game.Start());
    uint8_t* window = EnterDemoEngine();

    StartTalk(datakit::kDemoShopGuid, datakit::kDemoShopTalk);
    ASSERT_EQ(StepToBox().rfind("Welcome!", 0), 0u);
    CloseBoxes();
    for (int f = 0; f < 8 && FightRequest == -1; ++f) TalkStep(&TalkContext);
    ASSERT_EQ(FightRequest, datakit::kGeDemoShopScript);

    SwitchScene(FightRequest);
    GeActive = 1;
    ASSERT_EQ(GeMode, 2);
    ASSERT_EQ(MainMenuPage, PAGE_SHOP_BUY);
    ASSERT_GE(ShopEntryCount(), 1);
    const int32_t money = PartyMoney;
    const int32_t owned = OwnedCount(datakit::kGeDemoSalve);   // the party's first salves
    EXPECT_EQ(owned, 2);
    EXPECT_EQ(Press(kRight), 1);
    EXPECT_EQ(PartyMoney, money - datakit::kGeDemoSalvePrice);
    EXPECT_EQ(Press(kConfirm), 1);
    EXPECT_EQ(Press(kCancel), 0);   // the menu is left: the frame goes back
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(PartyMoney, money - datakit::kGeDemoSalvePrice);
    EXPECT_EQ(OwnedCount(datakit::kGeDemoSalve), owned + 1);
    EXPECT_EQ(ShopEntryCount(), 0);
    RestoreTalkContext(0);
    GeActive = 0;

    // The talk goes on after the shop.
    EXPECT_EQ(TalkContext.guid, (uint16_t)datakit::kDemoShopGuid);
    EXPECT_EQ(StepToBox().rfind("Thank you.", 0), 0u);
    CloseBoxes();

    LeaveDemoEngine(window);
    InputResetState();
    DInput.Release();
}
