# The window tests that take longest, started before the rest (CTest runs higher costs first).
set_tests_properties(
  HeavyMessagesWindow.WheelingThroughATenThousandLineCodeBlockSettlesAndRowsStayApart
  SpaceDialogWindow.CreatesASpaceARoomInsideItAndAddsAnExistingRoom
  SpaceDialogWindow.JoinsASpaceByAddressAndStartsADirectChat
  PROPERTIES COST 1000)
