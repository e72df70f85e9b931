namespace Orvane::Platform {

// Nothing to prepare here: writes to a closed pipe or socket report an error rather than
// ending the process, and Winsock is started by the server's own I/O context.
void PrepareProcess() {}

}  // namespace Orvane::Platform
