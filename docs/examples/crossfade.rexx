/* Joins two movies with a crossfade, exports the result and waits for it.

     zeltovar-rx crossfade.rexx FIRST SECOND OUTPUT

   Give absolute names without blanks. The running editor's edit is replaced. */

parse arg first second output .
if output = '' then do
    say 'Usage: zeltovar-rx crossfade.rexx FIRST SECOND OUTPUT'
    exit 5
end

address ZELTOVAR
trace off          /* or Regina lists each command that is refused */
signal on error    /* a command was refused */
signal on failure  /* no editor is running */

'NEWPROJECT'
'OPEN' quoted(first)
track = result
'APPEND' track quoted(second)
'CROSSFADE 1 1000 KIND dissolve'
say 'Crossfade of' result 'ms'

'EXPORT' quoted(output)
do until state <> 'RUNNING'
    call sleep 0.2
    'RENDERSTATUS'
    parse var result state .
end
say 'Export:' state
if state <> 'DONE' then exit 10
exit 0

error:
failure:
    say 'Line' sigl 'failed:' condition('description')
    exit rc

quoted: procedure
    return '"'changestr('"', changestr('*', arg(1), '**'), '*"')'"'
