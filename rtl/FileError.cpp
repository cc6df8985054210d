/*
 * Turns a captured exception into an error that names a file, by rethrowing it and sorting it by
 * type.
 */
#include "rtl/FileError.h"

#include "rtl/IoError.h"

#include <new>

namespace rtl {

EFileError FileErrorOf(const std::string& file, std::exception_ptr error) {
    // The std::exception handler follows those of its derived types, which it would otherwise
    // catch too.
    try {
        std::rethrow_exception(error);
    } catch (const EFileError& e) {
        return e;
    } catch (const EInOutError& e) {
        return EFileError(file, e.what(), e.Errno);
    } catch (const std::bad_alloc&) {
        return EFileError(file, "Out of memory");
    } catch (const std::exception& e) {
        return EFileError(file, e.what());
    } catch (...) {
        return EFileError(file, "Unknown error");
    }
}

} // namespace rtl
