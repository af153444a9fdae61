#include "support/Etr.h"
#include "tests/support/QtApp.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr double kSec = 1.0 / kSecondsPerDay;

class Etr : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    etr_.SetClock([this] { return now_; });
    etr_.SetOnPoll([this](TEtr*, int& p) { p = reported_; });
  }
  TDateTime now_ = 46000.0;
  int reported_ = 0;
  TEtr etr_;
};

TEST_F(Etr, TextsOfEstimates) {
  struct {
    double seconds;
    const char* text;
  } cases[] = {
      {-1, ""},
      {0, "5 seconds"},
      {5, "5 seconds"},
      {6, "5 seconds"},
      {31.7, "30 seconds"},
      {64, "60 seconds"},
      {66, "65 seconds"},
      {70, "2 minutes"},
      {59 * 60 + 30, "60 minutes"},
      {3600, "61 minutes"},
      {90 * 60, "1 hour"},
      {2 * 3600, "1 hour"},
      {150 * 60, "2 hours"},
      {26.5 * 3600, "26 hours"},
      {1e300, "1000000000000000 hours"},
  };
  for (const auto& c : cases) {
    const double days = c.seconds < 0 ? -1 : c.seconds * kSec;
    EXPECT_EQ(etr_.EtrTextFor(days), QString::fromUtf8(c.text)) << c.seconds;
  }
  etr_.SetUnitWords("Stunden", "Stunde", "Minuten", "Minute", "Sekunden", "Sekunde");
  EXPECT_EQ(etr_.EtrTextFor(150 * 60 * kSec), QStringLiteral("2 Stunden"));
  EXPECT_EQ(etr_.EtrTextFor(90 * 60 * kSec), QStringLiteral("1 Stunde"));
  EXPECT_EQ(etr_.EtrTextFor(3 * kSec), QStringLiteral("5 Sekunden"));
}

TEST_F(Etr, StartNeedsAPollHandler) {
  TEtr bare;
  bare.Start();
  EXPECT_FALSE(bare.Started());
}

TEST_F(Etr, EstimateProjectsFromTheLastPoll) {
  etr_.SetNoEtrDelay(8000);
  int displays = 0;
  QObject::connect(&etr_, &TEtr::Display, [&displays] { ++displays; });
  etr_.Start();
  EXPECT_TRUE(etr_.Started());
  EXPECT_EQ(displays, 1);

  now_ += 5 * kSec;
  etr_.PollTimerTick();  // before the delay: no poll
  reported_ = 24;
  EXPECT_EQ(etr_.Position(), 0);
  EXPECT_EQ(etr_.EstimatedTimeRemaining(), -1);
  EXPECT_EQ(etr_.EtrText(), QString());

  now_ += 5 * kSec;  // 10 s after the start
  etr_.PollTimerTick();
  EXPECT_EQ(etr_.Position(), 24);
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 10.0 * 100 / 24 - 10, 1e-6);  // about 31.7 s
  EXPECT_EQ(etr_.EtrText(), QStringLiteral("30 seconds"));
  EXPECT_FLOAT_EQ(etr_.Percentage(), 24.0f);

  // Between polls the estimate falls with the clock, never below 0.
  now_ += 20 * kSec;
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 11.6667, 1e-3);
  now_ += 60 * kSec;
  EXPECT_EQ(etr_.EstimatedTimeRemaining(), 0);
  EXPECT_EQ(etr_.EtrText(), QStringLiteral("5 seconds"));

  etr_.SetMax(1000);  // ignored while started
  EXPECT_EQ(etr_.Max(), 100);
  EXPECT_EQ(etr_.CompletionTime(), -1);
  EXPECT_NEAR(etr_.ElapsedTime() / kSec, 90, 1e-6);

  etr_.Stop();
  EXPECT_EQ(displays, 2);
  EXPECT_NEAR(etr_.CompletionTime() / kSec, 90, 1e-6);
  EXPECT_NEAR(etr_.ElapsedTime() / kSec, 90, 1e-6);
  etr_.SetMax(1000);
  EXPECT_EQ(etr_.Max(), 1000);
}

// A question to the user holds the job: that time is neither elapsed nor
// part of the projection, so the estimate stands still while it is open and
// goes on from there afterwards.
TEST_F(Etr, PausedTimeIsNoWorkingTime) {
  etr_.SetNoEtrDelay(0);
  etr_.Start();
  now_ += 10 * kSec;
  reported_ = 24;
  etr_.PollTimerTick();
  const double before = etr_.EstimatedTimeRemaining() / kSec;
  EXPECT_NEAR(before, 10.0 * 100 / 24 - 10, 1e-6);

  etr_.Pause();
  etr_.Pause();  // nested: the outer resume ends it
  now_ += 120 * kSec;
  reported_ = 90;  // no poll while paused
  etr_.PollTimerTick();
  EXPECT_EQ(etr_.Position(), 24);
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, before, 1e-6);
  etr_.Resume();
  EXPECT_TRUE(etr_.Paused());
  etr_.Resume();
  EXPECT_FALSE(etr_.Paused());
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, before, 1e-6);

  // 10 more working seconds: 48 done in 20 s of work.
  now_ += 10 * kSec;
  reported_ = 48;
  etr_.PollTimerTick();
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 20.0 * 100 / 48 - 20, 1e-6);
  // The time taken stays the time on the clock.
  etr_.Pause();
  now_ += 5 * kSec;
  etr_.Stop();
  EXPECT_FALSE(etr_.Paused());
  EXPECT_NEAR(etr_.CompletionTime() / kSec, 145, 1e-6);
  // The working time leaves out both waits, also the one the stop ended.
  EXPECT_NEAR(etr_.WorkingTime() / kSec, 20, 1e-6);
  // A new start measures anew.
  etr_.Start();
  now_ += 3 * kSec;
  etr_.Stop();
  EXPECT_NEAR(etr_.WorkingTime() / kSec, 3, 1e-6);
}

TEST_F(Etr, PositionAtMinKeepsTheEstimateUnknown) {
  etr_.SetNoEtrDelay(0);
  etr_.SetMin(10);
  etr_.Start();
  reported_ = 10;
  now_ += 30 * kSec;
  etr_.PollTimerTick();
  EXPECT_EQ(etr_.EstimatedTimeRemaining(), -1);
}

TEST_F(Etr, MaximumEstimationCaps) {
  etr_.SetNoEtrDelay(0);
  etr_.SetMaximumTimeEstimation(90 * 60 * kSec);
  etr_.Start();
  reported_ = 1;
  now_ += 108 * kSec;  // 1 % in 108 s projects 3 hours
  etr_.PollTimerTick();
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 90 * 60, 1e-6);
  EXPECT_EQ(etr_.EtrText(), QStringLiteral("1 hour"));
}

TEST_F(Etr, PercentageEdges) {
  etr_.SetMin(5);
  etr_.SetMax(5);
  EXPECT_EQ(etr_.Percentage(), 0);
  etr_.SetMin(0);
  etr_.SetMax(INT_MAX);
  etr_.SetNoEtrDelay(0);
  etr_.Start();
  reported_ = INT_MAX;  // no 32-bit overflow in the "* 100"
  etr_.PollTimerTick();
  EXPECT_FLOAT_EQ(etr_.Percentage(), 100.0f);
}

// A settled rate leaves out the first step, which carries the job's
// start-up, and gives no figure until a few steps and seconds have set it:
// 40 steps of 0.5 s after a start-up of 1.5 s, where the plain projection
// after the second step says 47.5 s for 19 s of work.
TEST_F(Etr, SettledRateWaitsForAFewStepsAndLeavesOutTheStart) {
  etr_.SetNoEtrDelay(0);
  etr_.SetMax(40);
  etr_.SetSettling(3, 1800);
  etr_.Start();
  now_ += 2 * kSec;
  reported_ = 1;
  etr_.PollTimerTick();
  EXPECT_EQ(etr_.EstimatedTimeRemaining(), -1);
  for (int position = 2; position <= 4; ++position) {
    now_ += 0.5 * kSec;
    reported_ = position;
    etr_.PollTimerTick();
    // Too few steps (1, 2), then too short a time (1.5 s).
    EXPECT_EQ(etr_.EtrText(), QString()) << position;
  }
  now_ += 0.5 * kSec;
  reported_ = 5;
  etr_.PollTimerTick();
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 35 * 0.5, 1e-3);
  EXPECT_EQ(etr_.EtrText(), QStringLiteral("15 seconds"));
  // Falls with the clock between polls.
  now_ += 0.25 * kSec;
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 35 * 0.5 - 0.25, 1e-3);
}

// Steps of unequal work: six small pictures (1 unit each), then four large
// ones (10 units each), at one second a unit. Counted in steps the estimate
// after the small ones says 4 s for 40 s of work.
TEST_F(Etr, WorkDoneWeighsTheSteps) {
  etr_.SetNoEtrDelay(0);
  etr_.SetMax(10);
  etr_.SetSettling(2, 1000);
  etr_.SetWorkDone({0, 1, 2, 3, 4, 5, 6, 16, 26, 36, 46});
  etr_.Start();
  for (int position = 1; position <= 6; ++position) {
    now_ += 1 * kSec;
    reported_ = position;
    etr_.PollTimerTick();
  }
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 40, 1e-3);
  EXPECT_EQ(etr_.EtrText(), QStringLiteral("40 seconds"));

  // The large picture takes its 10 s: the figure falls with the clock but
  // stops at what the three after it need, and never runs down to a figure
  // that leaves them out while this one is slower than the rate.
  now_ += 5 * kSec;
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 35, 1e-3);
  now_ += 50 * kSec;
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 30, 1e-3);
  EXPECT_EQ(etr_.EtrText(), QStringLiteral("30 seconds"));

  // A table that does not fit the range counts every step alike.
  etr_.Stop();
  etr_.SetWorkDone({0, 1, 2});
  now_ = 46000.0;
  etr_.Start();
  for (int position = 1; position <= 6; ++position) {
    now_ += 1 * kSec;
    reported_ = position;
    etr_.PollTimerTick();
  }
  EXPECT_NEAR(etr_.EstimatedTimeRemaining() / kSec, 4, 1e-3);
}

TEST_F(Etr, TimersDriveThePollAndTheDisplay) {
  TEtr etr;
  int polls = 0;
  int displays = 0;
  etr.SetOnPoll([&polls](TEtr*, int& p) { p = 50 + ++polls; });
  QObject::connect(&etr, &TEtr::Display, [&displays] { ++displays; });
  etr.SetNoEtrDelay(0);
  etr.SetPollPeriod(5);
  etr.SetDisplayPeriod(5);
  etr.Start();
  ASSERT_TRUE(ProcessEventsUntil([&] { return polls >= 2 && displays >= 3; }));
  etr.Stop();
  EXPECT_GE(etr.Position(), 51);
}

}  // namespace
