#include "waterbalance/infiltrationsmodellklasse.h"

#include <exception>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"

infiltrationsmodellklasse::infiltrationsmodellklasse(int& status, const SubmodelSettings& settings) try
    : bodenmodellklasse(status, settings) {
  status = 0;
  SetInitialized(0);
  // Without zone tables the soil model is off and has read nothing.
  if (!Grids()) return;
  Messages() << "initialisieren " << name_ << "\n";
  ReadSection();
} catch (...) {
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

void infiltrationsmodellklasse::ReadSection() {
  std::ostream& messages = Messages();
  if (!OpenControlFile()) Fail(messages, "Fehler beim Oeffnen " + ControlFileName() + "\n", 28);
  FindSection("[" + name_ + "]", true);
  ReadParameter(switch_, "ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ");
  if (GetFlowControl() == 0 && switch_ == 1)
    Fail(messages,
         "------------ Fehler in der Steuerdatei! ----------------\n"
         "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"
         "auch das Bodenmodell ausgefuehrt wird. Da hier das Bodenmodell\n"
         "nicht ausgefuehrt werden soll, kann das Modell nicht ordentlich\n"
         "abgearbeitet werden. Ende...\n",
         47);
  if (switch_ != 0) {
    std::ostringstream text;
    text << "error in control file, [" << name_ << "]: the switch is " << switch_ << ", but this version of the model"
         << " has no infiltration; set it to 0\n";
    Fail(messages, text.str(), 17);
  }
  if (!CloseControlFile()) Fail(messages, "Fehler beim schliessen " + ControlFileName() + "\n", 11);
}

void infiltrationsmodellklasse::TimeStep(int hour, int day, int month, int year) {
  bodenmodellklasse::TimeStep(hour, day, month, year);
}

void infiltrationsmodellklasse::FlushStatistics() { bodenmodellklasse::FlushStatistics(); }

void infiltrationsmodellklasse::ClearMemory() { bodenmodellklasse::ClearMemory(); }
