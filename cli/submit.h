// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velkor-dump --submit: the satellite's frames to SiDS servers, from captures
// after the pass or from the recording while listening.

#include <cstdio>
#include <memory>
#include <string>

#include "arguments.h"
#include "outbuffer.h"
#include "submitter.h"

namespace velkor {

// Reads station.conf into request.station with the command line's values over
// it, and chooses the servers: the command line's, else station.conf's, else
// SatNOGS DB. Throws UsageError when station.conf is not understood or the
// station lacks what a server needs.
void ResolveSubmission(SubmitRequest& request);

// After the pass: each capture in turn, until every server has taken every
// frame or SIGINT, SIGTERM or SIGHUP; with --dry-run the requests printed instead.
// Returns the exit status: 1 when a frame was rejected, a server stopped, or
// frames still wait.
int RunSubmit(const DumpOptions& options, OutBuffer& out, std::FILE* errors);

// While listening: submits the recording as it grows, its messages to
// `errors`. Nothing when the command line does not submit.
std::unique_ptr<Submitter> StartLiveSubmission(const DumpOptions& options, std::FILE* errors);

// "; submitted: URL: 12 accepted, 0 waiting", for the minute summary; empty
// without a submitter.
std::string SubmissionSummary(const Submitter* submitter);

}  // namespace velkor
