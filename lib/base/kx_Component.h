// Base class of every library object: the process-wide line printer through which the
// library reports, the reporters that format into it, and a guard against using an object
// that was never constructed or has already been destroyed.
#ifndef KX_COMPONENT_H
#define KX_COMPONENT_H

typedef void (*kx_PrintLineFunction)(char *line);

#define KX_PRINT_BUFFER_SIZE 2000

class kx_Component {
public:
    kx_Component();
    virtual ~kx_Component();

    static void initialize(kx_PrintLineFunction function);

    // Reports (never fails) whether this object was constructed and not yet destroyed.
    int validComponent() const;

    // Format a message (at most 1999 characters; longer ones are cut) and hand it to the
    // printer. printFormat carries run-time failures, printInsist programmer errors.
    static void printFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
    static void printInsist(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

    static kx_PrintLineFunction printLineFunction;

private:
    // Volatile: the count written by the destructor must reach memory even though the
    // object's lifetime ends there, so that a later use of the object is still caught.
    volatile int destroyed;
    volatile int created;
};

#endif
