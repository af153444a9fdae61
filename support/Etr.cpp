/*
 * Implements TEtr's estimator. Start snapshots the range, the clock and the work table, and the
 * poll timer then asks the owner's handler for the position. EstimatedTimeRemaining projects the
 * remaining working time from the figures stored at the last poll. Pause and Resume keep a nesting
 * counter and a sum of paused time, which is left out of both the projection and the elapsed
 * working time. Display ticks only re-emit the signal.
 */
#include "support/Etr.h"

#include <algorithm>
#include <cmath>

TEtr::TEtr(QObject* owner) : QObject(owner) {
  pollTimer_.setInterval(15000);
  displayTimer_.setInterval(1000);
  // The lambdas call the virtual ticks, so an override in a subclass is what the timers run.
  connect(&pollTimer_, &QTimer::timeout, this, [this] { PollTimerTick(); });
  connect(&displayTimer_, &QTimer::timeout, this, [this] { DisplayTimerTick(); });
}

TEtr::~TEtr() {
  // No Display to the owner from here: it may be half destroyed already.
  started_ = false;
  pollTimer_.stop();
  displayTimer_.stop();
}

void TEtr::Start() {
  if (started_ || !onPoll_) return;
  position_ = min_;
  startTime_ = Now();
  lastPollTime_ = startTime_;
  pauseDepth_ = 0;
  pausedTotal_ = 0;
  pausedAtLastPoll_ = 0;
  // The table counts only when it has exactly Max - Min + 1 entries, worked out in 64 bits so the
  // + 1 cannot overflow. Min 0 and Max 100 need 101 entries.
  useWorkDone_ = static_cast<long long>(workDone_.size()) == static_cast<long long>(max_) - min_ + 1;
  settledFrom_ = false;
  started_ = true;
  pollTimer_.start();
  displayTimer_.start();
  emit Display();
}

void TEtr::Stop() {
  if (!started_) return;
  stopTime_ = Now();
  // A pause still open at Stop is closed, so WorkingTime leaves it out.
  if (pauseDepth_ > 0) {
    pausedTotal_ += stopTime_ - pauseStart_;
    pauseDepth_ = 0;
  }
  started_ = false;
  pollTimer_.stop();
  displayTimer_.stop();
  emit Display();
}

void TEtr::Pause() {
  if (!started_) return;
  // Only the outermost Pause records its start; inner ones only deepen the count.
  if (pauseDepth_++ == 0) pauseStart_ = Now();
}

void TEtr::Resume() {
  if (!started_ || pauseDepth_ == 0) return;
  // Only the last Resume adds the span, clamped at 0 if the clock went back.
  if (--pauseDepth_ == 0) pausedTotal_ += std::max(Now() - pauseStart_, 0.0);
}

TDateTime TEtr::PausedUntil(TDateTime now) const {
  return pausedTotal_ + (pauseDepth_ > 0 ? std::max(now - pauseStart_, 0.0) : 0.0);
}

void TEtr::SetMin(int v) {
  if (!started_) min_ = v;
}

void TEtr::SetMax(int v) {
  if (!started_) max_ = v;
}

// The delay in ms is converted to days: 20000 ms is about 0.000231 days.
bool TEtr::DelayPassed(TDateTime now) const { return now >= startTime_ + noEtrDelay_ / kMsPerDay; }

void TEtr::PollTimerTick() {
  if (!started_ || !onPoll_ || pauseDepth_ > 0) return;
  const TDateTime now = Now();
  if (!DelayPassed(now)) return;
  int pos = position_;
  onPoll_(this, pos);
  position_ = pos;
  // Taken after the handler returns; pausedAtLastPoll_ freezes the pause total, so later pauses do
  // not shift the projection made from this poll.
  lastPollTime_ = Now();
  pausedAtLastPoll_ = pausedTotal_;
  // The first poll that moves away from Min becomes the baseline for the settled rate.
  if (!settledFrom_ && position_ != min_) {
    settledFrom_ = true;
    fromPosition_ = position_;
    fromWorked_ = lastPollTime_ - startTime_ - pausedAtLastPoll_;
  }
}

void TEtr::SetSettling(int steps, int ms) {
  settleSteps_ = std::max(steps, 0);
  settleMs_ = std::max(ms, 0);
}

double TEtr::WorkAt(int position) const {
  const long long range = static_cast<long long>(max_) - min_;
  // The position is clamped to 0 .. Max - Min: with Min 10 and Max 20, position 25 gives 10. If
  // Max is below Min, every position gives 0.
  const long long k = std::max(0LL, std::min(static_cast<long long>(position) - min_, range));
  if (useWorkDone_) return workDone_[static_cast<size_t>(k)];
  return static_cast<double>(k);
}

void TEtr::DisplayTimerTick() { emit Display(); }

float TEtr::Percentage() const {
  // Avoids a division by zero. With Min 0, Max 200 and position 50 the result is 25.
  if (min_ == max_) return 0;
  // In 64 bits: a position near the int range must not overflow the * 100.
  const long long done = (static_cast<long long>(position_) - min_) * 100;
  return static_cast<float>(static_cast<double>(done) / (static_cast<double>(max_) - min_));
}

TDateTime TEtr::CompletionTime() const { return started_ ? -1 : stopTime_ - startTime_; }

TDateTime TEtr::WorkingTime() const {
  return started_ ? -1 : std::max(CompletionTime() - pausedTotal_, 0.0);
}

TDateTime TEtr::ElapsedTime() const { return started_ ? Now() - startTime_ : CompletionTime(); }

TDateTime TEtr::EstimatedTimeRemaining() const {
  const TDateTime now = Now();
  if (!DelayPassed(now)) return -1;
  if (position_ == min_) return -1;
  const double total = TotalWork();
  const double done = WorkAt(position_);
  // The negated test also rejects a NaN read from the table.
  if (!(done > 0)) return -1;
  // Working time only: a question to the user is no part of the job.
  const TDateTime workedAtPoll = lastPollTime_ - startTime_ - pausedAtLastPoll_;
  const TDateTime workedNow = now - startTime_ - PausedUntil(now);
  TDateTime r;
  if (!Settling()) {
    // Linear projection: 10 minutes worked at the poll for 25 of 100 units gives 40 minutes in
    // all. With 12 minutes worked now, 28 minutes remain.
    r = workedAtPoll * total / done - workedNow;
  } else {
    if (!settledFrom_ || static_cast<long long>(position_) - fromPosition_ < settleSteps_) return -1;
    const TDateTime span = workedAtPoll - fromWorked_;
    const double work = done - WorkAt(fromPosition_);
    if (!(span > 0) || span * kMsPerDay < settleMs_ || !(work > 0)) return -1;
    const double perDay = work / span;
    const double afterThisStep = total - WorkAt(position_ < max_ ? position_ + 1 : max_);
    // The floor is the work after the current step at the measured rate. With a rate of 10 units a
    // minute, done 40 of 100, and 3 minutes since the poll, the first term is 6 - 3 = 3 minutes
    // and the floor is 59 / 10 = 5.9 minutes, so 5.9 wins.
    r = std::max((total - done) / perDay - (workedNow - workedAtPoll), afterThisStep / perDay);
  }
  if (maxEstimate_ > 0 && r > maxEstimate_) r = maxEstimate_;
  if (r < 0) r = 0;
  return r;
}

QString TEtr::EtrText() const { return EtrTextFor(EstimatedTimeRemaining()); }

QString TEtr::EtrTextFor(TDateTime t) const {
  // The negated test catches both -1 and NaN.
  if (!(t >= 0)) return QString();
  // Whole milliseconds first, so that 64 seconds stay 64 and not 63.999...
  const double msD = std::round(t * kMsPerDay);
  const QString blank = QStringLiteral(" ");
  if (msD > 7200000.0) {
    const double hours = std::min(std::trunc(msD / 3600000.0), 1e15);  // keeps the cast defined
    return QString::number(static_cast<long long>(hours)) + blank + hours_;
  }
  const long long ms = static_cast<long long>(msD);
  if (ms > 3600000) return QStringLiteral("1") + blank + hour_;
  // 90 s gives 90000 / 60000 + 1, so "2 minutes". Exactly 66 s falls to the next line: 66 / 5 * 5
  // gives "65 seconds".
  if (ms > 66000) return QString::number(ms / 60000 + 1) + blank + minutes_;
  if (ms > 5000) return QString::number((ms / 1000) / 5 * 5) + blank + seconds_;
  return QStringLiteral("5") + blank + seconds_;
}

void TEtr::SetUnitWords(const QString& hours, const QString& hour, const QString& minutes, const QString& minute,
                        const QString& seconds, const QString& second) {
  hours_ = hours;
  hour_ = hour;
  minutes_ = minutes;
  minute_ = minute;
  seconds_ = seconds;
  second_ = second;
}
