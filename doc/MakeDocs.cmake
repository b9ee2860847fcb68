# Run at build time: the qvx manual page (its verb section made by the built
# qvx from its verb table) and the bash completion script, from the same table.
# -DQVX=program -DTEMPLATE=qvx.1.in -DMAN=qvx.1 -DCOMPLETION=qvx.bash
execute_process(COMMAND ${QVX} --generate-mdoc-verbs OUTPUT_VARIABLE verbs RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qvx --generate-mdoc-verbs failed: ${rc}")
endif()
file(READ ${TEMPLATE} page)
string(REPLACE "@VERBS@\n" "${verbs}" page "${page}")
file(WRITE ${MAN} "${page}")
execute_process(COMMAND ${QVX} --generate-bash-completion OUTPUT_FILE ${COMPLETION} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qvx --generate-bash-completion failed: ${rc}")
endif()
