// scanrec's presenter: the scan's outcomes as lines on standard error ("<what>: <text>", the
// system's own texts where the window has one), the operator's choices from the command line,
// and what the run's summary and exit code are made of, kept as typed values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/console.h"
#include "scan/scanfrontend.h"

class ConsolePresenter final : public ScanFrontEnd {
  public:
    explicit ConsolePresenter(Console& console) : console_(console) {}

    // The command line's choices; the physical-memory path is unticked when its probe fails.
    bool endless = false, strobe = false, physMem = false;
    // Asked between the passes of the single-shot wait: true ends the wait (as Escape does),
    // and `waitEndedBy` then says what ended it.
    std::function<bool()> cancelWait;
    std::string waitEndedBy = "the operator";

    bool EndlessChosen() override { return endless; }
    bool StrobeChosen() override { return strobe; }
    bool PhysMemChosen() override { return physMem; }
    bool WaitCancelled() override;
    void Present(const ScanOutcome& outcome) override;
    void Present(const TimeFactorWritten& outcome);
    void Present(const ServiceUsersCleared& outcome);

    // What happened, for the summary and the exit code.
    struct Failure {
        std::string what;  // the system's text for it, e.g. "Error at Start of Scanner!"
        int32_t code = 0;  // the library's result
    };
    const std::optional<Failure>& FirstFailure() const { return failure_; }
    // Why the board could not be connected; empty when it was.
    const std::string& ConnectionError() const { return connectionError_; }
    // The board library's result behind it (boot or initialisation), where there is one.
    const std::optional<int32_t>& ConnectionCode() const { return connectionCode_; }
    // The resource check failed: the window would end at once.
    bool Terminated() const { return terminated_; }
    bool WaitWasCancelled() const { return waitCancelled_; }
    // Another recorder writes the log: the scan was not started.
    bool LogWasLocked() const { return logLocked_; }
    // The run command went out: there is a recording to sum up.
    bool RecorderRan() const { return ran_; }
    const std::optional<int32_t>& LastStatus() const { return status_; }
    const std::optional<ShotRead>& Shot() const { return shot_; }
    const std::optional<ServiceUsersCleared>& UsersCleared() const { return cleared_; }
    int32_t ShotCount() const { return shotCount_; }
    // What the scan's outcomes said of its records, for the summary: the running count, the
    // ledger, the log's health and the last record's summary values, as last reported.
    struct Account {
        int64_t recordsScanned = 0;
        RecordLedger ledger;
        LogHealth log;
        SummaryValues last;
    };
    const Account& Recorded() const { return account_; }
    // From the run command until the scan's stop (or the single shot's end) was reported.
    bool Scanning() const { return scanning_; }
    bool Online() const { return online_; }
    // The board's description as the scan read it (empty before a scan started).
    const BoardDescriptionFile& Board() const { return board_; }

  private:
    struct Visitor;
    void Fail(const std::string& what, int32_t code);

    Console& console_;
    std::optional<Failure> failure_;
    std::string connectionError_;
    std::optional<int32_t> connectionCode_;
    bool terminated_ = false;
    bool waitCancelled_ = false;
    bool ran_ = false;
    bool logLocked_ = false;
    bool droppedShown_ = false;
    bool boardSaid_ = false;
    bool scanning_ = false;
    bool online_ = false;
    Account account_;
    BoardDescriptionFile board_;
    std::optional<int32_t> status_;
    std::optional<ShotRead> shot_;
    std::optional<ServiceUsersCleared> cleared_;
    int32_t shotCount_ = 0;
};
