// The codes of Files.h for the system's errno values.
#include "platform/services/Files.h"

#include "platform/services/InOutCodes.h"

#include <cerrno>

namespace {

using namespace inout_codes;

// Windows keeps bit 29 for codes an application defines itself.
constexpr int kApplicationDefined = 1 << 29;

}  // namespace

int InOutErrorCode(int err)
{
    switch (err) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EILSEQ:
        return kPathNotFound;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kAccessDenied;
    // A running program's file, or one under another program's lease: held without sharing.
    case ETXTBSY:
    case EWOULDBLOCK:
        return kSharingViolation;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    case EFBIG:
        return kFileTooLarge;
    case EIO:
        return kIoDevice;
    case EBADF:
        return kInvalidHandle;
    case ENOMEM:
        return kNotEnoughMemory;
    case EXDEV:
        return kNotSameDevice;
    case ENXIO:
    case ENODEV:
        return kNotReady;
    case EEXIST:
        return kFileExists;
    case ENOTEMPTY:
        return kDirNotEmpty;
    case EBUSY:
        return kBusy;
    case ESTALE:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOLINK:
    case EREMOTEIO:
        return kUnexpectedNetError;
    default:
        return kApplicationDefined | err;
    }
}

void RaiseInOutError(int err)
{
    throw EInOutError(InOutErrorCode(err));
}
