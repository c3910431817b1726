/*
 * Entry point; the shell's run result becomes the process exit status.
 */
#include "shell/run.hpp"

int main(int argc, char** argv) { return rh::shell::run(argc, argv); }
