/*
 * Tests that drive the service functions through a FakeDevice and show their results in a
 * FakeWindow through WindowPresenter. MoveSlider repeats the window's handler: it puts the
 * position in the title, then writes it, then presents the result. One OptionTable is shared
 * across calls, so a descriptor's location carries over from one write to the next. The tests
 * check that order, that refused writes open no message box, and that the clear-users result is
 * shown in hex.
 */
#include <gtest/gtest.h>

#include "app/windowpresenter.h"
#include "service/service.h"
#include "tests/support/fakedevice.h"
#include "tests/support/fakewindow.h"

namespace {

using Fn = FakeDevice::Fn;

// The window's handler: the position in the title, then the write.
void MoveSlider(FakeDevice& device, FakeWindow& window, OptionTable& table) {
    WindowPresenter presenter(window);
    // This must come before the write: the first test's onCall checks that the title already holds
    // the value that reaches the device.
    presenter.TimeFactorWriting(window.position);
    presenter.Present(WriteTimeFactor(device, table, window.position));
}

TEST(TimeFactor, ShowsThePositionBeforeWritingIt) {
    FakeDevice device;
    FakeWindow window;
    OptionTable table;
    // The callback runs inside each device call, so it sees the title as it stood at the moment of
    // the write, not after Present.
    device.onCall = [&](const FakeDevice::Call& call) {
        EXPECT_EQ(window.title, std::to_string(call.value));
    };
    for (int position : {2, 57, 100}) {
        window.position = position;
        MoveSlider(device, window, table);
    }
    auto writes = device.CallsOn(optScanTimeFactor);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].value, 2);
    EXPECT_EQ(writes[2].value, 100);
    EXPECT_EQ(window.title, "100");
}

TEST(TimeFactor, PassesWhateverTheLastCallLeftInLocation) {
    FakeDevice device;
    FakeWindow window;
    OptionTable table;
    // The device leaves 0x77 in the descriptor's location when a call is made. The first write
    // still carries 0, and the second, using the same table, carries the 0x77 the first one left.
    device.SetLocation(optScanTimeFactor, 0x77);
    device.SetResult(Fn::wrOptionInt, -1);  // a refused write is not reported in the window
    MoveSlider(device, window, table);
    EXPECT_EQ(WriteTimeFactor(device, table, 3).result, -1);
    auto writes = device.CallsOn(optScanTimeFactor);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].d.location, 0);
    EXPECT_EQ(writes[1].d.location, 0x77);
    EXPECT_TRUE(window.boxes.empty());
}

TEST(ClearUser, ShowsTheResultAsEightUpperCaseHexDigits) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "00000000"}, {-1, "FFFFFFFF"}, {0xabc, "00000ABC"}, {INT32_MIN, "80000000"}};
    for (auto [result, title] : cases) {
        FakeDevice device;
        FakeWindow window;
        device.SetResult(Fn::CleanServiceUsers, result);
        WindowPresenter presenter(window);
        presenter.ServiceUsersClearing();
        const ServiceUsersCleared cleared = ClearServiceUsers(device);
        EXPECT_EQ(cleared.result, result);
        presenter.Present(cleared);
        EXPECT_EQ(window.title, title);
        // The first event is the text that ServiceUsersClearing puts in Edit1, before the result
        // reaches the title.
        EXPECT_EQ(window.events.front(), "text:Edit1:ClearServiceUsers siehe Titelzeile!");
        EXPECT_EQ(device.Count(Fn::CleanServiceUsers), 1);
    }
}

}  // namespace
