/*
 * Carries a failure as a gRPC code and derives the HTTP status from it on demand, so the two
 * cannot disagree. The message is read through what().
 */
#pragma once
// An error that reaches a client: HTTP status, gRPC code and message, as the real server sends them.
#include <stdexcept>
#include <string>

namespace brightfield::hub {

namespace grpc {
// These are the numbers of the gRPC standard and clients compare them, so they must not be
// renumbered.
inline constexpr int Ok = 0, Cancelled = 1, Unknown = 2, InvalidArgument = 3, DeadlineExceeded = 4,
                     NotFound = 5, AlreadyExists = 6, PermissionDenied = 7, ResourceExhausted = 8,
                     FailedPrecondition = 9, Aborted = 10, OutOfRange = 11, Unimplemented = 12, Internal = 13,
                     Unavailable = 14, DataLoss = 15, Unauthenticated = 16;
}

// The HTTP status the real server's gateway gives a gRPC code.
int httpStatusForCode(int code);

class ApiError : public std::runtime_error {
public:
    // The code is not checked; a number outside the list is kept and gets status 500.
    ApiError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    int status() const { return httpStatusForCode(code_); }

private:
    int code_;
};

// Several codes share a status, for example 409 for AlreadyExists and Aborted, so the code cannot
// be recovered from it.
inline int httpStatusForCode(int code) {
    switch (code) {
        case grpc::Ok:
            return 200;
        case grpc::Cancelled:
            return 499;
        case grpc::InvalidArgument:
        case grpc::FailedPrecondition:
        case grpc::OutOfRange:
            return 400;
        case grpc::DeadlineExceeded:
            return 504;
        case grpc::NotFound:
            return 404;
        case grpc::AlreadyExists:
        case grpc::Aborted:
            return 409;
        case grpc::PermissionDenied:
            return 403;
        case grpc::ResourceExhausted:
            return 429;
        case grpc::Unimplemented:
            return 501;
        case grpc::Unavailable:
            return 503;
        case grpc::Unauthenticated:
            return 401;
        // Unknown, Internal and DataLoss end here.
        default:
            return 500;
    }
}

}  // namespace brightfield::hub
