#pragma once

// Whether this process is the standalone program or a plug-in inside a host. The program decides it at
// run time by the presence of its application object; tests and the screenshot program put the mode
// they need in place while a Scoped object lives.
class QVProgramMode
{
public:
    static bool isStandalone() noexcept;

    class Scoped
    {
    public:
        explicit Scoped (bool standalone) noexcept;
        ~Scoped();

        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        int previous;
    };
};
