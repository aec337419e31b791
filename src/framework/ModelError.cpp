/*
 * Reduces failures to integer codes: Fail prints its message before throwing one, and
 * SetupErrorCode rethrows a caught exception so that its handlers can sort it by type.
 */
#include "framework/ModelError.h"

#include <new>
#include <ostream>

ModelError::ModelError(int code) : code_(code), text_("model error " + std::to_string(code)) {}

void Fail(std::ostream& out, std::string_view message, int code) {
  out << message << std::flush;
  throw ModelError(code);
}

void PrintLine(std::ostream& out, std::string_view text) { out << text << std::endl; }

int SetupErrorCode(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const ModelError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return 1;
  } catch (...) {
    return 103;
  }
}
