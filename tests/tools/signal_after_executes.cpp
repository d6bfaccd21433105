// Preloaded into a program by the end-to-end tests (LD_PRELOAD) to send it a signal in the middle
// of its database work: right after the Nth statement execution (isc_dsql_execute and
// isc_dsql_execute2), the process raises the signal, as an operator's kill or Ctrl+C would.
//
//   SIGNAL_AFTER_EXECUTES=300 SIGNAL_NUMBER=15 LD_PRELOAD=.../libsignal_after_executes.so prog
//
// With SIGNAL_COUNT_FILE instead, the program runs to its end and the number of executions is
// written to that file, so that a test can aim at the middle of the work.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <ibase.h>

namespace {

int seen = 0;

// Writes the count when the program ends.
struct CountReport {
  ~CountReport() {
    const char* file = std::getenv("SIGNAL_COUNT_FILE");
    if (!file) return;
    if (FILE* out = std::fopen(file, "w")) {
      std::fprintf(out, "%d\n", seen);
      std::fclose(out);
    }
  }
} report;

void counted() {
  const char* after = std::getenv("SIGNAL_AFTER_EXECUTES");
  const char* number = std::getenv("SIGNAL_NUMBER");
  ++seen;
  // To the process, as kill sends it: any of its threads may take it.
  if (after && number && seen == std::atoi(after)) ::kill(::getpid(), std::atoi(number));
}

}  // namespace

extern "C" [[gnu::visibility("default")]] ISC_STATUS isc_dsql_execute(ISC_STATUS* status,
                                                                      isc_tr_handle* tr,
                                                                      isc_stmt_handle* stmt,
                                                                      unsigned short version,
                                                                      const XSQLDA* in) {
  using Execute =
      ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*);
  static const Execute real = reinterpret_cast<Execute>(::dlsym(RTLD_NEXT, "isc_dsql_execute"));
  const ISC_STATUS result = real(status, tr, stmt, version, in);
  counted();
  return result;
}

extern "C" [[gnu::visibility("default")]] ISC_STATUS isc_dsql_execute2(
    ISC_STATUS* status, isc_tr_handle* tr, isc_stmt_handle* stmt, unsigned short version,
    const XSQLDA* in, const XSQLDA* out) {
  using Execute = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                                 const XSQLDA*, const XSQLDA*);
  static const Execute real = reinterpret_cast<Execute>(::dlsym(RTLD_NEXT, "isc_dsql_execute2"));
  const ISC_STATUS result = real(status, tr, stmt, version, in, out);
  counted();
  return result;
}
