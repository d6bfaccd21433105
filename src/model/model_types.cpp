/*
 * Pins the numbering of the dependent-table codes at compile time and turns the outcome of a check
 * into an exception or a plain return. An enumerator inserted among them shifts the last one and
 * stops the build.
 */
#include "model/model_types.h"

#include <stdexcept>

#include "common/exceptions.h"

static_assert(odWorkEnvUsl + 1 == kObjDependentCount);
static_assert(odMedExmTp == 12 && odPersSluch == 28 && odReeTpPrm == 36 && odUslVisGoal == 45 &&
              odVisitMed == 46 && odPersAccount == 19 && odPrsSlOncUslMedInj == 35);

void RaiseCheckResult(std::uint8_t code, bool raiseOnZero, const std::string& msg) {
  switch (code) {
    case TCheckResult::NotFound:
      throw EUserException(msg);
    case 0:
      if (raiseOnZero) throw EUserException(msg);
      return;
    case TCheckResult::Error:
      throw std::runtime_error(msg);
    default:
      return;
  }
}
