// The loaders write long images to a switch that may close its connection at any moment.
#ifndef KX_TOOLS_BROKEN_PIPE_H
#define KX_TOOLS_BROKEN_PIPE_H

// Holds (blocks) SIGPIPE for the rest of the run, so that a write to a connection the
// switch has closed fails with an error the library reports instead of ending the program.
void holdBrokenPipe();

#endif
