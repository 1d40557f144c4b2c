result = function(argument_one,  # the first
                  argument_two, argument_three, argument_four, argument_five)
text = f(argument_one, """a string
over lines""", argument_two, argument_three)
