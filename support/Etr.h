#pragma once
// TEtr: the estimate of the time a running job still needs.
//
// Once started it asks its owner for the job's position on one timer
// (Poll), projects the total duration from the share of the range done, and
// tells its owner to show the estimate on a second timer (Display); EtrText
// turns the estimate into a short text ("30 seconds", "2 minutes", "1 hour").
// Both timers are QTimers of the thread the estimator lives on (the UI
// thread); every call and signal happens there.
//
// Times are TDateTime (days); durations likewise, -1 meaning unknown.
#include "support/DateTime.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class TEtr : public QObject {
  Q_OBJECT
 public:
  explicit TEtr(QObject* owner = nullptr);
  // Stops the timers; no Display is sent from here.
  ~TEtr() override;

  // The position source. Start does nothing without one. The handler sets
  // `position` (it holds the last position on entry).
  using PollHandler = std::function<void(TEtr* sender, int& position)>;
  void SetOnPoll(PollHandler h) { onPoll_ = std::move(h); }

  // Starts a new measurement from Min (nothing when already started or no
  // poll handler); emits Display.
  void Start();
  // Stops (nothing when not started); emits Display.
  void Stop();
  bool Started() const { return started_; }

  // The job waits for someone (a question to the user): the time until the
  // matching Resume is no time of the job's, so the estimate neither falls
  // nor takes that time into its projection. No poll while paused. Pauses
  // nest; Stop and Start end them. ElapsedTime and CompletionTime stay wall
  // times.
  void Pause();
  void Resume();
  bool Paused() const { return pauseDepth_ > 0; }

  // The range; writes are ignored while started.
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetMin(int v);
  void SetMax(int v);

  int DisplayPeriod() const { return displayTimer_.interval(); }  // ms, default 1000
  void SetDisplayPeriod(int ms) { displayTimer_.setInterval(ms); }
  int PollPeriod() const { return pollTimer_.interval(); }        // ms, default 15000
  void SetPollPeriod(int ms) { pollTimer_.setInterval(ms); }
  // No poll and no estimate during this many ms after the start (default 20000).
  int NoEtrDelay() const { return noEtrDelay_; }
  void SetNoEtrDelay(int ms) { noEtrDelay_ = ms; }
  // Kept for the owner's settings; no estimate uses it (default 75).
  float RatePerSecond() const { return ratePerSecond_; }
  void SetRatePerSecond(float v) { ratePerSecond_ = v; }
  // Upper bound of an estimate in days; 0 (the default) means none.
  TDateTime MaximumTimeEstimation() const { return maxEstimate_; }
  void SetMaximumTimeEstimation(TDateTime v) { maxEstimate_ = v; }

  int Position() const { return position_; }
  // (position - Min) * 100 / (Max - Min); 0 when Min equals Max.
  float Percentage() const;
  // While started: now - start; otherwise CompletionTime.
  TDateTime ElapsedTime() const;
  // -1 while started; otherwise stop - start (0 before the first start).
  TDateTime CompletionTime() const;
  // CompletionTime without the paused time: what the job itself took.
  TDateTime WorkingTime() const;
  // Days still needed: -1 before NoEtrDelay has passed or while the position
  // is still Min (or no work is done yet); else the duration projected from
  // the last poll minus the time elapsed, capped by MaximumTimeEstimation,
  // never below 0. Falls with the clock between polls and after Stop. Paused
  // time counts neither in the projection nor as elapsed. With a settled
  // rate (SetSettling) see there.
  TDateTime EstimatedTimeRemaining() const;

  // ---- a steadier estimate ----------------------------------------------------
  // The steps of a job need not be equal work (a large picture takes longer
  // than a small one). `done[k]` is the work done once the position is
  // Min + k, for k = 0 .. Max - Min: non-decreasing, the last the whole
  // job's. Read at Start; a table of another length, or none (the default),
  // counts every step as the same work. The projection then uses the share
  // of the work done instead of the share of the range.
  void SetWorkDone(std::vector<double> done) { workDone_ = std::move(done); }
  // Off (0, 0) by default. On: the first step carries the job's start-up
  // cost (libraries loading, threads starting), so the rate is measured from
  // the first poll that moved the position on; no estimate is given until
  // `steps` more steps are done and `ms` of working time have passed since
  // then, so a first figure is no guess. Between polls the estimate falls
  // with the clock, but never below the time the work after the current step
  // needs at that rate: a step slower than the rate holds the figure rather
  // than letting it run down to "5 seconds" with much left to do.
  void SetSettling(int steps, int ms);

  // The estimate as text, with the current unit words:
  //   unknown           ""
  //   above 2 hours     "<whole hours> hours"
  //   above 1 hour      "1 hour"
  //   above 66 seconds  "<whole minutes + 1> minutes"
  //   above 5 seconds   "<whole seconds, down to a multiple of 5> seconds"
  //   0 to 5 seconds    "5 seconds"
  QString EtrText() const;
  // The same for any estimate.
  QString EtrTextFor(TDateTime remaining) const;

  // The unit words (translated by the owner); "minute" and "second" are kept
  // for the translator's list but appear in no text.
  void SetUnitWords(const QString& hours, const QString& hour, const QString& minutes, const QString& minute,
                    const QString& seconds, const QString& second);

  // The timers' work, public so that an owner (or a test) can drive them.
  virtual void PollTimerTick();
  virtual void DisplayTimerTick();

  // Replaces the clock (tests); an empty function restores the real one.
  void SetClock(std::function<TDateTime()> now) { clock_ = std::move(now); }

 signals:
  // Show the estimate now (on Start, Stop and every display tick).
  void Display();

 private:
  TDateTime Now() const { return clock_ ? clock_() : NowDateTime(); }
  bool Settling() const { return settleSteps_ > 0 || settleMs_ > 0; }
  // The work done at a position, by the table or by the range.
  double WorkAt(int position) const;
  double TotalWork() const { return WorkAt(max_); }
  bool DelayPassed(TDateTime now) const;
  // The paused time from the start until `now`.
  TDateTime PausedUntil(TDateTime now) const;

  QTimer pollTimer_;
  QTimer displayTimer_;
  PollHandler onPoll_;
  std::function<TDateTime()> clock_;
  int noEtrDelay_ = 20000;
  int position_ = 0;
  int min_ = 0;
  int max_ = 100;
  bool started_ = false;
  TDateTime startTime_ = 0;
  TDateTime stopTime_ = 0;
  TDateTime lastPollTime_ = 0;
  int pauseDepth_ = 0;
  TDateTime pauseStart_ = 0;
  TDateTime pausedTotal_ = 0;       // ended pauses since the start
  TDateTime pausedAtLastPoll_ = 0;  // of those, the ones before the last poll
  std::vector<double> workDone_;
  bool useWorkDone_ = false;  // the table fits the range of this start
  int settleSteps_ = 0;
  int settleMs_ = 0;
  // The first poll that moved the position: its position and working time.
  bool settledFrom_ = false;
  int fromPosition_ = 0;
  TDateTime fromWorked_ = 0;
  float ratePerSecond_ = 75;
  TDateTime maxEstimate_ = 0;
  QString hours_ = QStringLiteral("hours"), hour_ = QStringLiteral("hour"), minutes_ = QStringLiteral("minutes"),
          minute_ = QStringLiteral("minute"), seconds_ = QStringLiteral("seconds"), second_ = QStringLiteral("second");
};
