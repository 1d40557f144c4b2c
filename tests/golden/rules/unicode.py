# settings: line_length=10
"""été."""
s = "ééééééé"
é = 1
def  été(à):
    pass
async  def  name(x): pass
