// Puts the registry types and the account binding and totals into the engine's pipeline: the
// engine's step slots SetReeTypes, AssignRegistryAccounts and UpdateRegistryAccountSums then run
// TReeTypes and the account routines, with their failures in the engine's LastError.
//
//   TDtMdReeIB engine{dtMdObj};
//   InstallTypeAndAccountSteps(engine);
//
// The objects behind the slots live as long as the slots do; their statements are prepared once.
#pragma once

class TDtMdReeIB;

void InstallTypeAndAccountSteps(TDtMdReeIB& engine);
